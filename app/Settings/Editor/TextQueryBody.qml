import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The query of a kind written as free text in the provider's own language
// (a search, a command line), with the kind's hint and example queries.
Column {
    id: root
    required property MonitorEditorModel model
    objectName: "textBody"
    spacing: 8
    EditorCodeBody {
        model: root.model
        width: root.width
        height: 84
        placeholder: root.model.queryBody.placeholder
        showsLineNumbers: false
    }
    Text {
        visible: root.model.queryBody.hint !== ""
        x: 1
        width: root.width - 1
        text: root.model.queryBody.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: Island.ink.tertiary
    }
    ExampleChips {
        model: root.model
        width: root.width
        topPadding: 4
    }
}
