import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A single-line text input on the field surface.
FieldSurface {
    id: root
    property alias text: input.text
    property string placeholder
    property bool monospaced: false
    property alias input: input
    focused: input.activeFocus
    implicitWidth: 200
    TextInput {
        id: input
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        color: Island.ink.primary
        selectionColor: Kit.accent
        selectByMouse: true
        font.pixelSize: monospaced ? 12 : 13
        font.family: Kit.usesMonospacedFont(root.monospaced, root.placeholder, text) ? "monospace" : Island.font.pageSubtitle.family
        Text {
            visible: input.text === ""
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            text: root.placeholder
            textFormat: Text.PlainText
            font: input.font
            color: Island.ink.tertiary
            elide: Text.ElideRight
        }
    }
}
