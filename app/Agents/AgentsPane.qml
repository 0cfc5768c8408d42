import QtQuick
import Quenlark.Agents
import Quenlark.Settings
import Quenlark.Theme

// The settings window's Agents pane: the sessions with the last days'
// figures and the Active and Archived filter, a page per session, or the
// empty state with the supported agents.
Item {
    id: root
    property AgentsPaneModel model: AgentsPaneModel {}
    property bool canOpenSetup: true
    signal openAlert(string id)
    signal openMonitor(string id)
    signal openSetup()

    Loader {
        id: screen
        objectName: "agentsScreen"
        anchors.fill: parent
        sourceComponent: root.model.route === "" ? list : page
        opacity: 0
        onLoaded: { opacity = 0; fadeIn.restart() }
        NumberAnimation { id: fadeIn; target: screen; property: "opacity"; to: 1; duration: 240; easing.type: Easing.OutCubic }
    }

    Component {
        id: page
        AgentSessionPage {
            sessionId: root.model.route
            onOpenAlert: (id) => root.openAlert(id)
            onOpenMonitor: (id) => root.openMonitor(id)
        }
    }

    Component {
        id: list
        Item {
            // No session at all: the empty state.
            Flickable {
                visible: !root.model.hasRecords
                anchors.fill: parent
                contentHeight: empty.implicitHeight + 60
                clip: true
                Column {
                    id: empty
                    x: 28; y: 36
                    width: parent.width - 56
                    spacing: 28
                    EmptyStateView {
                        objectName: "emptyState"
                        width: parent.width
                        symbol: "apple.terminal.fill"
                        tint: Island.tint.purple
                        title: "No agent sessions yet"
                        message: "Hand an alert to a coding agent: open it, or hover its monitor in the island, and pick one. It starts with the whole alert, and every session stays here to come back to."
                        SettingsButton {
                            visible: root.canOpenSetup
                            text: "Set Up Agents"
                            symbol: "gearshape"
                            kind: "prominent"
                            onClicked: root.openSetup()
                        }
                    }
                    IslandSection {
                        width: Math.min(520, parent.width)
                        anchors.horizontalCenter: parent.horizontalCenter
                        title: "Coding agents"
                        subtitle: "Each runs in a terminal here. Set them up in General \u203A AI Agents."
                        Column {
                            width: parent.width
                            Repeater {
                                model: root.model.agents
                                Column {
                                    required property var modelData
                                    required property int index
                                    width: parent.width
                                    IslandDivider { visible: index > 0; leading: 50; width: parent.width }
                                    IslandRow {
                                        width: parent.width
                                        title: modelData.name
                                        subtitle: modelData.command
                                        monospacedSubtitle: true
                                        tappable: root.canOpenSetup
                                        onActivated: root.openSetup()
                                        leading: Component {
                                            Rectangle {
                                                width: 24; height: 24; radius: 24 * 0.27
                                                color: Island.fill.control
                                                border.width: 1; border.color: Island.fill.controlEdge
                                                AgentMark { anchors.centerIn: parent; kind: modelData.kind; size: 24 * 0.58 }
                                            }
                                        }
                                        trailing: Component {
                                            StatusCapsule { text: modelData.capsule; tint: AgentTones.color(modelData.tone); showsDot: modelData.dot }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            // The sessions.
            Column {
                visible: root.model.hasRecords
                anchors.fill: parent
                Item { width: 1; height: 6 }
                Rectangle {
                    objectName: "recentStrip"
                    x: 28
                    width: parent.width - 56
                    height: 64
                    radius: 12
                    color: Island.fill.group
                    border.width: 1
                    border.color: Island.fill.groupEdge
                    Row {
                        anchors.fill: parent
                        Repeater {
                            model: root.model.figures
                            Column {
                                required property var modelData
                                width: parent.width / 4
                                topPadding: 12
                                leftPadding: 14
                                spacing: 3
                                Text {
                                    text: modelData.value
                                    textFormat: Text.PlainText
                                    font.pixelSize: 17; font.weight: Font.DemiBold
                                    color: Island.ink.primary
                                }
                                Text {
                                    width: parent.width - 28
                                    text: modelData.label
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 11
                                    color: Island.ink.tertiary
                                }
                            }
                        }
                    }
                }
                Item { width: 1; height: 12 }
                ScopeBar {
                    objectName: "filter"
                    x: 28
                    options: root.model.filterOptions
                    selection: root.model.filter
                    showsCounts: true
                    onSelected: (id) => root.model.filter = id
                }
                Item { width: 1; height: 14 }
                Flickable {
                    objectName: "sessions"
                    x: 28
                    width: parent.width - 56
                    height: parent.height - 6 - 64 - 12 - 28 - 14 - 24
                    contentHeight: box.height
                    clip: true
                    Rectangle {
                        id: box
                        width: parent.width
                        height: Math.max(rows.implicitHeight, 88)
                        radius: 12
                        color: Island.fill.group
                        border.width: 1
                        border.color: Island.fill.groupEdge
                        clip: true
                        Text {
                            objectName: "emptyFilter"
                            visible: root.model.rows.length === 0
                            anchors.centerIn: parent
                            text: root.model.emptyFilterText
                            textFormat: Text.PlainText
                            font: Island.font.rowDetail
                            color: Island.ink.secondary
                        }
                        Column {
                            id: rows
                            width: parent.width
                            Repeater {
                                model: root.model.rows
                                Column {
                                    required property var modelData
                                    required property int index
                                    width: rows.width
                                    IslandDivider { visible: index > 0; leading: 56; width: parent.width }
                                    AgentRow {
                                        objectName: "agentRow" + index
                                        width: parent.width
                                        row: modelData
                                        onOpen: root.model.open(modelData.id)
                                        onOpenSubject: {
                                            const session = modelData
                                            if (session.subject === "alert")
                                                root.openAlert(rowSession.alertId())
                                            else
                                                root.openMonitor(rowSession.monitorId())
                                        }
                                        AgentSessionModel { id: rowSession; sessionId: modelData.id }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
