import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A search input with a magnifying glass and a Clear button while not empty.
FieldSurface {
    id: root
    property alias text: input.text
    property string placeholder: "Search"
    property alias input: input
    focused: input.activeFocus
    implicitWidth: 200
    KitSymbol {
        id: glass
        name: "magnifyingglass"
        size: 12
        color: Island.ink.tertiary
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
    }
    TextInput {
        id: input
        anchors.left: glass.right
        anchors.leftMargin: 6
        anchors.right: clear.visible ? clear.left : parent.right
        anchors.rightMargin: clear.visible ? 6 : 0
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        color: Island.ink.primary
        selectByMouse: true
        font.pixelSize: 13
        Text {
            visible: input.text === ""
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            text: root.placeholder
            textFormat: Text.PlainText
            font: input.font
            color: Island.ink.tertiary
        }
    }
    KitSymbol {
        id: clear
        objectName: "clear"
        visible: opacity > 0
        opacity: input.text !== "" ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Island.motion.quickDuration } }
        name: "xmark.circle.fill"
        size: 12
        color: Island.ink.tertiary
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        Accessible.role: Accessible.Button
        Accessible.name: "Clear"
        TapHandler { onTapped: input.clear() }
    }
}
