import QtQuick
import QtQuick.Controls.Basic as Controls
import Quenlark.Agents
import Quenlark.Settings
import Quenlark.Theme

// The band at the foot of an alert's page: a tab per session on the alert,
// the agents to start, the shown session's actions and its terminal, which
// the user hides, shows and resizes.
Rectangle {
    id: root
    property alias subject: dock.subject
    property alias maxTerminalHeight: dock.maxTerminalHeight
    readonly property AgentDockModel model: dock
    signal openSession(string id)
    signal openSetup()

    visible: dock.draws
    implicitHeight: column.implicitHeight
    radius: 12
    color: Island.fill.group
    border.width: 1
    border.color: Island.fill.groupEdge
    clip: true

    AgentDockModel { id: dock }
    AgentSessionModel { id: shownSession; sessionId: dock.shown }

    Column {
        id: column
        width: parent.width
        // The resize handle.
        Item {
            objectName: "resizeHandle"
            visible: dock.isOpen
            width: parent.width
            height: visible ? 10 : 0
            Rectangle {
                anchors.centerIn: parent
                width: 36; height: 4; radius: 2
                color: dock.dragging ? Island.ink.tertiary : Island.ink.quaternary
            }
            HoverHandler { cursorShape: Qt.SizeVerCursor }
            DragHandler {
                target: null
                dragThreshold: 10
                onTranslationChanged: if (active) dock.drag(translation.y)
                onActiveChanged: if (!active) dock.endDrag()
            }
        }
        // The header.
        Item {
            width: parent.width
            height: 44
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 11
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                visible: dock.tabs.length > 0
                Repeater {
                    model: dock.tabs
                    Rectangle {
                        required property var modelData
                        objectName: "tab_" + modelData.id
                        height: 26
                        width: tabRow.implicitWidth + 20
                        radius: 13
                        color: modelData.selected ? Island.fill.selected : Island.fill.hover
                        border.width: modelData.selected ? 1 : 0
                        border.color: Island.fill.controlEdge
                        Row {
                            id: tabRow
                            anchors.centerIn: parent
                            spacing: 6
                            AgentMark { kind: modelData.kind; size: 11; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: modelData.name; textFormat: Text.PlainText; font.pixelSize: 11; font.weight: Font.DemiBold; color: Island.ink.primary; anchors.verticalCenter: parent.verticalCenter }
                            Rectangle { width: 6; height: 6; radius: 3; color: AgentTones.color(modelData.tone); anchors.verticalCenter: parent.verticalCenter }
                            Text { text: modelData.word; textFormat: Text.PlainText; font.pixelSize: 11; color: Island.ink.secondary; anchors.verticalCenter: parent.verticalCenter }
                        }
                        TapHandler { acceptedButtons: Qt.LeftButton; onTapped: dock.select(modelData.id) }
                        TapHandler { acceptedButtons: Qt.RightButton; onTapped: tabMenu.popup() }
                        AgentSessionModel { id: tabSession; sessionId: modelData.id }
                        Controls.Menu {
                            id: tabMenu
                            Controls.MenuItem { text: "Open in Agents"; onTriggered: root.openSession(modelData.id) }
                            Controls.MenuSeparator {}
                            Repeater {
                                model: tabSession.menu
                                Controls.MenuItem { required property string modelData; text: modelData; onTriggered: tabSession.perform(modelData) }
                            }
                        }
                    }
                }
            }
            // The invitation keeps clear of the launch buttons: its detail
            // shortens, then goes, where the bar is narrow.
            Row {
                id: invitation
                objectName: "agentInvitation"
                visible: dock.tabs.length === 0
                anchors.left: parent.left
                anchors.leftMargin: 11
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, launchers.x - 11 - 12)
                clip: true
                spacing: 8
                SymbolTile { id: invitationTile; objectName: "emptyDockTile"; symbol: "apple.terminal.fill"; color: Island.tint.purple; size: 22 }
                Text {
                    id: invitationTitle
                    width: Math.min(implicitWidth, Math.max(0, invitation.width - invitationTile.width - invitation.spacing))
                    text: "Work on this with an agent"; textFormat: Text.PlainText; font: Island.font.rowTitle; color: Island.ink.primary
                    elide: Text.ElideRight; anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "invitationDetail"
                    readonly property real room: invitation.width - invitationTile.width - invitationTitle.width - 2 * invitation.spacing
                    visible: room >= 60
                    width: Math.min(implicitWidth, Math.max(0, room))
                    text: "It starts with the whole alert."; textFormat: Text.PlainText; font: Island.font.rowDetail; color: Island.ink.secondary
                    elide: Text.ElideRight; anchors.verticalCenter: parent.verticalCenter
                }
            }
            Row {
                id: launchers
                objectName: "agentLaunchers"
                anchors.right: parent.right
                anchors.rightMargin: 11
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Repeater {
                    model: dock.offered
                    SettingsButton {
                        id: launchButton
                        required property var modelData
                        objectName: "launch_" + modelData.kind
                        text: modelData.label
                        size: "small"
                        implicitWidth: launchLabel.implicitWidth + 2 * metrics.padding
                        onClicked: dock.launch(modelData.kind)
                        // The agent's mark before its name.
                        contentItem: Item {
                            implicitWidth: launchLabel.implicitWidth
                            implicitHeight: launchLabel.implicitHeight
                            Row {
                                id: launchLabel
                                anchors.centerIn: parent
                                spacing: 6
                                AgentMark { kind: launchButton.modelData.kind; size: 12; anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    text: launchButton.text
                                    textFormat: Text.PlainText
                                    font.pointSize: launchButton.metrics.fontSize * 0.75
                                    font.weight: launchButton.metrics.semibold ? Font.DemiBold : Font.Medium
                                    color: Kit.buttonForeground(launchButton.kind, false, launchButton.hoverFlag)
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                        ToolTipText { shown: launchButton.hoverFlag; text: launchButton.modelData.help }
                    }
                }
                Rectangle { visible: dock.shown !== ""; width: 1; height: 16; color: Island.fill.separator; anchors.verticalCenter: parent.verticalCenter }
                AgentSessionActions { visible: dock.shown !== ""; session: shownSession; compact: true }
                IconButton {
                    objectName: "collapse"
                    visible: dock.shown !== ""
                    symbol: dock.collapsed ? "chevron.up" : "chevron.down"
                    symbolSize: 11
                    help: dock.collapsed ? "Show the terminal" : "Hide the terminal"
                    onClicked: dock.toggleCollapsed()
                }
            }
        }
        Rectangle { visible: dock.isOpen; width: parent.width; height: 1; color: Island.fill.separator }
        AgentSessionContent {
            visible: dock.isOpen
            width: parent.width
            height: visible ? dock.terminalHeight : 0
            session: shownSession
            onOpenSetup: root.openSetup()
        }
    }
}
