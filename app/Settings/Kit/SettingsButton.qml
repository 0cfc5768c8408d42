import QtQuick
import QtQuick.Templates as T
import Quenlark.Settings

// The text button of the settings window: a capsule of kind "standard" or
// "prominent" and size "small", "regular" or "large".
T.AbstractButton {
    id: root
    property string kind: "standard"
    property string size: "regular"
    property bool destructive: false
    property string symbol: ""
    // A button that leaves the application ends with an up-right arrow.
    property bool outbound: false
    // Hover is sampled on enter and leave only, and only while enabled.
    property bool hoverFlag: false
    readonly property var metrics: Kit.buttonMetrics(size)

    implicitHeight: metrics.height
    implicitWidth: label.implicitWidth + 2 * metrics.padding
    opacity: enabled ? 1 : 0.4
    scale: pressed ? 0.97 : 1
    Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }

    HoverHandler {
        onHoveredChanged: root.hoverFlag = Kit.takesHover(root.enabled, hovered)
    }

    background: Rectangle {
        radius: height / 2
        color: Kit.buttonFill(root.kind, root.hoverFlag, root.pressed)
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
        Rectangle {
            visible: root.kind === "standard"
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 1
            gradient: null
            border.color: root.hoverFlag ? Qt.rgba(1, 1, 1, 0.15) : Qt.rgba(1, 1, 1, 0.09)
        }
    }

    contentItem: Item {
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 5
            KitSymbol {
                visible: root.symbol !== ""
                name: root.symbol
                size: 10
                color: title.color
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: title
                text: root.text
                textFormat: Text.PlainText
                font.pointSize: root.metrics.fontSize * 0.75
                font.weight: root.metrics.semibold ? Font.DemiBold : Font.Medium
                color: Kit.buttonForeground(root.kind, root.destructive, root.hoverFlag)
                anchors.verticalCenter: parent.verticalCenter
            }
            KitSymbol {
                visible: root.outbound
                name: "arrow.up.right"
                size: 9
                color: title.color
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
