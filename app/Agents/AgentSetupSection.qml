import QtQuick
import QtQuick.Controls.Basic as Controls
import Quenlark.Agents
import Quenlark.Settings
import Quenlark.Theme

// The "AI Agents" section of the general settings: each supported agent
// with its setup, install, sign-in and docs buttons and its switch, and the
// setup terminal while an install or sign-in is shown.
Column {
    id: root
    property AgentSetupModel model: AgentSetupModel {}
    spacing: 10

    IslandSection {
        width: root.width
        title: "AI Agents"
        subtitle: "The coding agents you can hand an alert to. Each runs its own CLI, signed in to its own account. Only those turned on show up, on alerts and in the island."
        accessory: Component {
            SettingsButton { text: "Check Again"; symbol: "arrow.clockwise"; size: "small"; enabled: !root.model.running; onClicked: root.model.checkAgain() }
        }
        Column {
            width: parent.width
            Repeater {
                model: root.model.rows
                Column {
                    required property var modelData
                    required property int index
                    width: parent.width
                    IslandDivider { visible: index > 0; leading: 58; width: parent.width }
                    Item {
                        objectName: "setupRow_" + modelData.kind
                        width: parent.width
                        height: Math.max(60, info.implicitHeight + 24)
                        Rectangle {
                            id: tile
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            width: 32; height: 32; radius: 8
                            color: Island.fill.control
                            AgentMark { anchors.centerIn: parent; kind: modelData.kind; size: 17 }
                        }
                        Column {
                            id: info
                            x: 58
                            width: parent.width - x - actions.width - 26
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3
                            Row {
                                spacing: 8
                                Text { text: modelData.name; textFormat: Text.PlainText; font: Island.font.rowTitle; color: Island.ink.primary }
                                StatusCapsule { visible: !modelData.checking; text: modelData.status; tint: AgentTones.color(modelData.tone); showsDot: true }
                                Row {
                                    visible: modelData.checking
                                    spacing: 6
                                    Controls.BusyIndicator { width: 12; height: 12; running: parent.visible }
                                    Text { text: "Checking"; textFormat: Text.PlainText; font: Island.font.caption; color: Island.ink.secondary }
                                }
                            }
                            Repeater {
                                model: modelData.details
                                TextEdit {
                                    required property string modelData
                                    required property int index
                                    width: info.width
                                    text: modelData
                                    textFormat: TextEdit.PlainText
                                    readOnly: true
                                    selectByMouse: true
                                    wrapMode: index === 1 ? TextEdit.NoWrap : TextEdit.Wrap
                                    font.family: index === 1 ? "monospace" : Island.font.rowDetail.family
                                    font.pointSize: index === 1 ? 8.25 : Island.font.rowDetail.pointSize
                                    color: index === 1 ? Island.ink.tertiary : Island.ink.secondary
                                }
                            }
                        }
                        Row {
                            id: actions
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            SettingsButton {
                                id: install
                                objectName: "install_" + modelData.kind
                                visible: modelData.installable
                                text: "Install"; symbol: "arrow.down.circle"; kind: "prominent"; size: "small"
                                enabled: modelData.installEnabled
                                onClicked: root.model.install(modelData.kind)
                                HoverHandler { id: installHover }
                                ToolTipText { shown: installHover.hovered; text: modelData.installHelp }
                            }
                            // The other ways to install it.
                            IconButton {
                                id: waysButton
                                objectName: "otherWays_" + modelData.kind
                                visible: modelData.installable && modelData.otherWays.length >= 2
                                symbol: "ellipsis"
                                help: "Other ways to install it"
                                enabled: !root.model.running
                                anchors.verticalCenter: parent.verticalCenter
                                onClicked: ways.popup()
                                Controls.Menu {
                                    id: ways
                                    Repeater {
                                        model: modelData.otherWays
                                        Controls.MenuItem {
                                            required property var modelData
                                            required property int index
                                            text: modelData.title
                                            enabled: modelData.enabled
                                            onTriggered: root.model.install(waysButton.kindOfRow, index)
                                        }
                                    }
                                }
                                readonly property string kindOfRow: modelData.kind
                            }
                            SettingsButton {
                                visible: modelData.signsIn
                                text: "Sign In"; symbol: "person.crop.circle"; kind: "prominent"; size: "small"
                                enabled: !root.model.running
                                onClicked: root.model.signIn(modelData.kind)
                            }
                            SettingsButton {
                                text: "Docs \u2197"; size: "small"
                                onClicked: root.model.openDocs(modelData.kind)
                                ToolTipText { shown: parent.hoverFlag; text: modelData.docs }
                            }
                            KitSwitch {
                                objectName: "switch_" + modelData.kind
                                anchors.verticalCenter: parent.verticalCenter
                                checked: modelData.on
                                Accessible.name: modelData.name
                                onToggled: root.model.setOn(modelData.kind, checked)
                                HoverHandler { id: switchHover }
                                ToolTipText { shown: switchHover.hovered; text: modelData.onHelp }
                            }
                        }
                    }
                }
            }
        }
    }
    // The setup terminal.
    Rectangle {
        visible: root.model.hasTask
        width: root.width
        height: 44 + 1 + 220
        radius: 12
        color: Island.fill.group
        border.width: 1
        border.color: Island.fill.groupEdge
        clip: true
        Row {
            x: 14
            height: 44
            spacing: 8
            AgentMark { kind: root.model.taskKind; size: 12; anchors.verticalCenter: parent.verticalCenter }
            Text { text: root.model.taskTitle; textFormat: Text.PlainText; font: Island.font.rowTitle; color: Island.ink.primary; anchors.verticalCenter: parent.verticalCenter }
            Controls.BusyIndicator { visible: root.model.running; width: 12; height: 12; anchors.verticalCenter: parent.verticalCenter }
            Text { visible: !root.model.running; text: "Done. Checked again."; textFormat: Text.PlainText; font: Island.font.rowDetail; color: Island.ink.secondary; anchors.verticalCenter: parent.verticalCenter }
        }
        SettingsButton {
            anchors.right: parent.right
            anchors.rightMargin: 14
            y: 10
            text: root.model.running ? "Stop" : "Close"
            size: "small"
            onClicked: root.model.closeTask()
        }
        Rectangle { y: 44; width: parent.width; height: 1; color: Island.fill.separator }
        Rectangle { y: 45; width: parent.width; height: 220; color: Qt.rgba(0.075, 0.075, 0.075, 1) }
        // The command's own terminal, taking the keys (a sign-in may ask).
        Loader {
            objectName: "setupTerminal"
            y: 45
            width: parent.width
            height: 220
            active: root.model.taskTerminal !== null && AgentViews.terminalView.toString() !== ""
            source: active ? AgentViews.terminalView : ""
            onLoaded: {
                item.terminal = Qt.binding(function() { return root.model.taskTerminal })
                item.takesFocus = true
            }
        }
    }
}
