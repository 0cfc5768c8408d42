import QtQuick
import QtQuick.Templates as T
import Quenlark.Settings
import Quenlark.Theme

// An icon-only button in a 24-point circle.
T.AbstractButton {
    id: root
    property string symbol
    property real symbolSize: 13
    property bool destructive: false
    property string help: ""
    property bool hoverFlag: false
    implicitWidth: 24
    implicitHeight: 24
    opacity: enabled ? 1 : 0.4
    scale: pressed ? 0.92 : 1
    Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
    Accessible.name: help
    HoverHandler {
        onHoveredChanged: root.hoverFlag = Kit.takesHover(root.enabled, hovered)
    }
    ToolTipText { shown: root.hoverFlag && root.help !== ""; text: root.help }
    background: Rectangle {
        radius: width / 2
        color: Kit.iconButtonFill(root.hoverFlag, root.pressed)
    }
    contentItem: KitSymbol {
        name: root.symbol
        size: root.symbolSize
        semibold: true
        color: Kit.iconButtonForeground(root.destructive, root.hoverFlag)
    }
}
