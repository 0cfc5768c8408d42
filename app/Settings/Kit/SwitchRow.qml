import QtQuick
import QtQuick.Templates as T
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
    T.Switch {
        id: toggle
        objectName: "switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 32
        implicitHeight: 18
        Accessible.name: root.title
        indicator: Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: toggle.checked ? Kit.accent : Island.fill.selected
            Rectangle {
                width: 14; height: 14; radius: 7
                y: 2
                x: toggle.checked ? parent.width - width - 2 : 2
                color: "white"
                Behavior on x { NumberAnimation { duration: Island.motion.quickDuration } }
            }
        }
    }
}
