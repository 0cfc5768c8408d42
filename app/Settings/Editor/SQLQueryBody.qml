import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The statement of a SQL monitor, the read-only rule and the tables it reads.
Column {
    id: root
    required property MonitorEditorModel model
    objectName: "sqlBody"
    spacing: 8
    EditorCodeBody {
        model: root.model
        width: root.width
        height: 220
        placeholder: root.model.queryBody.placeholder
        showsLineNumbers: true
    }
    Item {
        width: root.width
        height: caption.implicitHeight
        Text {
            id: caption
            x: 1
            text: "Only SELECT, WITH and SHOW run."
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Island.ink.tertiary
        }
        TablesLine {
            anchors.right: parent.right
            anchors.rightMargin: 1
            width: Math.min(implicitWidth, parent.width - caption.implicitWidth - 14)
            horizontalAlignment: Text.AlignRight
            tables: root.model.queryBody.tables
        }
    }
}
