import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A title and detail on the left, a small switch on the right; only the
// switch toggles.
Item {
    id: root
    property string title
    property string detail
    property alias isOn: toggle.checked
    property alias toggle: toggle
    implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight)
    implicitWidth: texts.implicitWidth + 24 + toggle.implicitWidth
    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text { text: root.title; textFormat: Text.PlainText; font: Island.font.rowTitle; color: Island.ink.primary }
        Text {
            width: parent.width
            text: root.detail
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Island.ink.tertiary
            wrapMode: Text.Wrap
        }
    }
    KitSwitch {
        id: toggle
        objectName: "switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        Accessible.name: root.title
    }
}
