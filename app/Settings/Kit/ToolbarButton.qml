import QtQuick
import QtQuick.Templates as T
import Quenlark.Settings
import Quenlark.Theme

// The round 28-point button of page headers.
T.AbstractButton {
    id: root
    property string symbol
    property string help: ""
    implicitWidth: 28
    implicitHeight: 28
    scale: pressed ? 0.94 : 1
    Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
    Accessible.name: help
    HoverHandler { id: hover }
    ToolTipText { shown: hover.hovered && root.help !== ""; text: root.help }
    background: Rectangle {
        radius: width / 2
        color: root.pressed ? Island.ink.quaternary : hover.hovered ? Island.fill.selected : Island.fill.control
        border.width: 1
        border.color: Island.fill.controlEdge
        Behavior on color { ColorAnimation { duration: Island.motion.quickDuration } }
    }
    contentItem: KitSymbol {
        name: root.symbol
        size: 13
        semibold: true
        color: Island.ink.primary
    }
}
