import QtQuick
import Quenlark.Agents
import Quenlark.Settings
import Quenlark.Theme

// The foot of a notch cell's hover card: one button per agent offered, its
// mark and, for fewer than four agents, its short name.
Column {
    id: root
    property var agents: [] // raw kind values, in display order
    signal ask(string kind)
    width: parent ? parent.width : 200
    // With no agent to offer the card shows no bar.
    visible: agents.length > 0

    Item { width: 1; height: 7.52 }
    Rectangle { width: root.width; height: 0.94; color: Island.palette.ringTrack }
    Item { width: 1; height: 7.52 }
    Row {
        width: root.width
        height: 24.07
        spacing: 5.26
        Repeater {
            model: root.agents
            Rectangle {
                required property string modelData
                objectName: "ask_" + modelData
                width: (root.width - 5.26 * (root.agents.length - 1)) / Math.max(1, root.agents.length)
                height: 24.07
                radius: height / 2
                color: Qt.rgba(Island.palette.textPrimary.r, Island.palette.textPrimary.g, Island.palette.textPrimary.b,
                               hover.hovered ? 0.16 : 0.08)
                Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutQuad } }
                Accessible.name: "Ask " + AgentViews.name(modelData)
                HoverHandler { id: hover }
                TapHandler { onTapped: root.ask(modelData) }
                ToolTipText { shown: hover.hovered; text: "Ask " + AgentViews.name(modelData) + " about this" }
                Row {
                    anchors.centerIn: parent
                    spacing: 4.51
                    AgentMark { kind: modelData; size: 12.79; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        visible: root.agents.length < 4
                        text: AgentViews.shortName(modelData)
                        textFormat: Text.PlainText
                        font.pointSize: 9.48 * 0.75 * 1.333
                        color: Island.palette.textPrimary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }
}
