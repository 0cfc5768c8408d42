import QtQuick
import Quenlark.Agents
import Quenlark.Bar
import Quenlark.Theme

// One entry of the bar's inbox panel: its mark, title and second line; while
// the pointer is over it, its controls (hand to an agent, snooze,
// acknowledge, open). A click elsewhere on the row opens the entry.
MouseArea {
    id: row
    property var entry
    property BarViewModel bar
    readonly property bool hovered: bar.hoveredRow === entry.id
    property bool choosingSnooze: false
    objectName: "row-" + entry.id
    x: entry.frame.x
    y: entry.frame.y
    width: entry.frame.width
    height: entry.frame.height
    onClicked: bar.openEntry(entry.id)
    onHoveredChanged: if (!hovered) choosingSnooze = false

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: row.hovered ? Island.fill.hover : "transparent"
    }

    Row {
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        // The mark: the provider's on a faint tile, with the agent's mark as
        // a badge; or the agent's own mark.
        Item {
            visible: row.entry.mark !== 0
            anchors.verticalCenter: parent.verticalCenter
            width: 26
            height: 26
            Rectangle {
                objectName: "providerMark"
                visible: row.entry.mark === 1
                anchors.fill: parent
                radius: 6.76
                color: Qt.rgba(1, 1, 1, 0.08)
                BrandMark {
                    anchors.centerIn: parent
                    width: 15; height: 15
                    provider: row.entry.markProvider
                    color: Island.ink.secondary
                }
            }
            AgentMark {
                visible: row.entry.mark === 2
                anchors.centerIn: parent
                kind: row.entry.agentKind
                size: 22
            }
            Rectangle {
                visible: row.entry.mark === 1 && row.entry.agentKind !== ""
                width: 14
                height: 14
                radius: 7
                x: parent.width - 10
                y: parent.height - 10
                color: Island.palette.notch
                AgentMark {
                    anchors.centerIn: parent
                    kind: row.entry.agentKind
                    size: 12
                }
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            width: row.width - 20 - (row.entry.mark !== 0 ? 36 : 0) - (strip.visible ? strip.width + 4 : 0)
            Text {
                width: parent.width
                text: row.entry.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Island.palette.textPrimary
            }
            Text {
                width: parent.width
                text: row.entry.line
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                color: row.entry.asks ? Island.palette.watch : Island.ink.secondary
            }
        }
    }

    // The controls, only while the row is under the pointer: hidden
    // controls are gone, so they take no clicks.
    Row {
        id: strip
        objectName: "strip"
        visible: row.hovered
        enabled: visible
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 440 / 117

        Repeater {
            model: row.choosingSnooze ? [] : row.entry.agents
            BarRowButton {
                required property var modelData
                objectName: "ask-" + modelData.kind
                help: modelData.help
                onClicked: row.bar.ask(row.entry.id, modelData.kind)
                // The agent's own mark tells Claude from Codex.
                AgentMark { anchors.centerIn: parent; kind: parent.modelData.kind; size: 16 }
            }
        }
        BarRowButton {
            objectName: "snooze"
            visible: !row.choosingSnooze && row.entry.snoozes
            symbol: "moon.zzz"
            help: "Snooze"
            onClicked: row.choosingSnooze = true
        }
        BarRowButton {
            objectName: "acknowledge"
            visible: !row.choosingSnooze && row.entry.acknowledges
            symbol: "eye"
            help: "Acknowledge"
            onClicked: row.bar.acknowledge(row.entry.id)
        }
        BarRowButton {
            objectName: "open"
            visible: !row.choosingSnooze
            symbol: "arrow.up.forward.app"
            help: "Open in the Inbox"
            onClicked: row.bar.openEntry(row.entry.id)
        }
        Repeater {
            model: row.choosingSnooze ? row.bar.snoozeChoices : []
            BarRowButton {
                required property var modelData
                objectName: "snooze-" + modelData.index
                label: modelData.title
                help: modelData.help
                wide: true
                onClicked: row.bar.snooze(row.entry.id, modelData.index)
            }
        }
    }
}
