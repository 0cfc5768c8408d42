import QtQuick
import QtQuick.Templates as T
import Quenlark.Settings
import Quenlark.Theme

// A capsule on/off chip with a checkbox glyph before its title.
T.AbstractButton {
    id: root
    checkable: true
    property Component leading: ChipCheckbox { isOn: root.checked }
    implicitHeight: 28
    implicitWidth: row.implicitWidth + 18
    opacity: enabled ? 1 : 0.6
    scale: pressed ? 0.94 : 1
    Behavior on scale { NumberAnimation { duration: 120 } }
    Accessible.role: Accessible.CheckBox
    Accessible.checked: checked
    HoverHandler { id: hover }
    background: Rectangle {
        radius: height / 2
        color: root.checked ? Island.fill.selected : hover.hovered ? Island.fill.hover : "transparent"
        border.width: 1
        border.color: root.checked ? Qt.rgba(1, 1, 1, 0.14) : Island.fill.controlEdge
        Behavior on color { ColorAnimation { duration: Island.motion.quickDuration } }
    }
    contentItem: Item {
        Row {
            id: row
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Loader { sourceComponent: root.leading; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: root.text
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Medium
                color: root.checked ? Island.ink.primary : Island.ink.secondary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
