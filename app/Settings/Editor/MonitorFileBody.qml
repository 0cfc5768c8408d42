import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A monitor file the form cannot read: its whole text, with the reason.
// It is saved only as written here, never rewritten by the form.
Column {
    id: root
    required property MonitorEditorModel model
    objectName: "fileBody"
    spacing: 8
    Row {
        width: root.width
        spacing: 6
        KitSymbol { name: "exclamationmark.circle.fill"; size: 11; color: Island.tint.warning; y: 1 }
        Text {
            objectName: "fileProblem"
            width: root.width - 20
            text: root.model.header.openProblem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Island.tint.warning
        }
    }
    EditorCodeBody {
        model: root.model
        width: root.width
        height: 260
        showsLineNumbers: true
    }
}
