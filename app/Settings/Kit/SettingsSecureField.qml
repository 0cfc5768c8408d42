import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A secret input with a Show/Hide button; it starts hidden.
FieldSurface {
    id: root
    property alias text: input.text
    property string placeholder
    property bool revealed: false
    property alias input: input
    focused: input.activeFocus
    implicitWidth: 220
    TextInput {
        id: input
        anchors.left: parent.left
        anchors.right: reveal.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        echoMode: root.revealed ? TextInput.Normal : TextInput.Password
        color: Island.ink.primary
        selectByMouse: true
        font.pixelSize: Kit.usesMonospacedFont(true, root.placeholder, text) ? 12 : 13
        font.family: Kit.usesMonospacedFont(true, root.placeholder, text) ? "monospace" : Island.font.pageSubtitle.family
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
    Item {
        id: reveal
        objectName: "reveal"
        property string help: root.revealed ? "Hide" : "Show"
        width: 20; height: 20
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        Accessible.role: Accessible.Button
        Accessible.name: help
        KitSymbol {
            anchors.centerIn: parent
            name: root.revealed ? "eye.slash" : "eye"
            size: 11
            color: Island.ink.secondary
        }
        HoverHandler { id: revealHover }
        ToolTipText { shown: revealHover.hovered; text: reveal.help }
        TapHandler { onTapped: root.revealed = !root.revealed }
    }
}
