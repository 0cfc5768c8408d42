import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings
import Quenlark.Theme

// The General section: start at login, the island's placement, the watches
// folder, the actions on every monitor, updates, privacy and, last, the
// coding agents' setup. Other views can ask it to show the island, updates
// or agents section.
Item {
    id: root
    property GeneralPaneModel paneModel

    function reach() {
        if (!root.paneModel)
            return
        const anchor = root.paneModel.takeAnchor()
        const target = anchor === "notch" ? islandSection : anchor === "updates" ? updatesSection
                     : anchor === "agents" ? agentsLoader : null
        if (target)
            Qt.callLater(function() {
                reachAnimation.to = Math.max(0, Math.min(target.y + column.y, scroll.contentHeight - scroll.height))
                reachAnimation.start()
            })
    }
    NumberAnimation {
        id: reachAnimation
        target: scroll
        property: "contentY"
        duration: Island.motion.springDuration
        easing.type: Easing.OutCubic
    }
    Component.onCompleted: {
        reach()
        if (root.paneModel && root.paneModel.loginItem)
            root.paneModel.loginItem.refresh()
    }
    Connections {
        target: root.paneModel
        function onAnchorRequested() { root.reach() }
    }
    // Coming back to the window (from the desktop's own settings, say)
    // reads the login item again.
    Connections {
        target: root.Window.window
        function onActiveChanged() {
            if (root.Window.window && root.Window.window.active && root.paneModel && root.paneModel.loginItem)
                root.paneModel.loginItem.refresh()
        }
    }

    component ActionRow: IslandRow {
        id: actionRow
        property string button
        property string name
        signal pressed()
        width: parent ? parent.width : 0
        trailing: Component {
            SettingsButton {
                objectName: "general:" + actionRow.name
                size: "small"
                text: actionRow.button
                onClicked: actionRow.pressed()
            }
        }
    }

    component SwitchTrailing: KitSwitch {
        property string label
        Accessible.name: label
    }

    Flickable {
        id: scroll
        objectName: "generalScroll"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 42
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }
        Column {
            id: column
            x: 28
            y: 14
            width: scroll.width - 56
            spacing: 24

            // Startup.
            Column {
                width: parent.width
                spacing: 8
                visible: root.paneModel && root.paneModel.loginItem !== null
                IslandSection {
                    width: parent.width
                    title: "Startup"
                    IslandRow {
                        width: parent.width
                        title: "Open at login"
                        subtitle: root.paneModel && root.paneModel.loginItem && root.paneModel.loginItem.needsApproval
                                  ? "Waiting for your approval in Login Items." : ""
                        trailing: Component {
                            Row {
                                spacing: 12
                                SettingsButton {
                                    visible: !!root.paneModel && !!root.paneModel.loginItem && root.paneModel.loginItem.needsApproval
                                    size: "small"
                                    outbound: true
                                    text: "Allow in Settings"
                                    onClicked: root.paneModel.loginItem.openSettings()
                                }
                                SwitchTrailing {
                                    objectName: "general:openAtLogin"
                                    label: "Open at login"
                                    anchors.verticalCenter: parent.verticalCenter
                                    checked: !!root.paneModel && !!root.paneModel.loginItem && root.paneModel.loginItem.isOn
                                    onToggled: {
                                        root.paneModel.loginItem.set(checked)
                                        checked = Qt.binding(function() { return root.paneModel.loginItem.isOn })
                                    }
                                }
                            }
                        }
                    }
                }
                Row {
                    objectName: "general:loginProblem"
                    visible: root.paneModel && root.paneModel.loginItem && root.paneModel.loginItem.problem !== ""
                    leftPadding: 4
                    spacing: 6
                    KitSymbol { name: "exclamationmark.triangle.fill"; size: 11; color: Island.tint.error; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        width: column.width - 30
                        text: root.paneModel && root.paneModel.loginItem ? root.paneModel.loginItem.problem : ""
                        textFormat: Text.PlainText
                        font: Island.font.rowDetail
                        color: Island.tint.error
                        wrapMode: Text.Wrap
                    }
                }
            }

            // Island.
            Column {
                id: islandSection
                width: parent.width
                spacing: 8
                IslandSection {
                    width: parent.width
                    title: "Island"
                    IslandRow {
                        width: parent.width
                        title: "Edge"
                        trailing: Component {
                            FieldMenu {
                                objectName: "general:edge"
                                implicitWidth: 240
                                options: root.paneModel.edgeOptions
                                selection: root.paneModel.edge
                                onPicked: function(value) { root.paneModel.edge = value }
                            }
                        }
                    }
                    IslandDivider { width: parent.width; leading: 14 }
                    IslandRow {
                        width: parent.width
                        title: "Display"
                        trailing: Component {
                            FieldMenu {
                                objectName: "general:display"
                                implicitWidth: 240
                                options: root.paneModel.displayOptions
                                selection: root.paneModel.display
                                onPicked: function(value) { root.paneModel.display = value }
                            }
                        }
                    }
                }
                SectionFooter { width: parent.width; text: root.paneModel ? root.paneModel.islandFooter : "" }
            }

            // Watches folder.
            Column {
                width: parent.width
                spacing: 8
                IslandSection {
                    width: parent.width
                    title: "Watches folder"
                    IslandRow {
                        width: parent.width
                        title: "Location"
                        trailing: Component {
                            Row {
                                spacing: 12
                                PathControl {
                                    objectName: "general:path"
                                    anchors.verticalCenter: parent.verticalCenter
                                    path: root.paneModel.watchesPath
                                    parts: root.paneModel.watchesParts
                                    symbol: "folder"
                                    tint: Island.tint.info
                                }
                                SettingsButton {
                                    objectName: "general:showFolder"
                                    size: "small"
                                    text: "Show in file manager"
                                    onClicked: root.paneModel.showFolder()
                                }
                            }
                        }
                    }
                }
                SectionFooter {
                    width: parent.width
                    text: "Each monitor is a .sql file here; files added by hand show up within a second."
                }
            }

            // Checks.
            IslandSection {
                width: parent.width
                title: "Checks"
                ActionRow {
                    name: "checkAll"
                    title: "Run every monitor now"
                    button: "Check All Now"
                    onPressed: root.paneModel.checkAllNow()
                }
                IslandDivider { width: parent.width; leading: 14 }
                ActionRow {
                    name: "acknowledgeAll"
                    title: "Mark every new row as seen"
                    button: "Acknowledge All"
                    onPressed: root.paneModel.acknowledgeAll()
                }
            }

            // Updates.
            Column {
                id: updatesSection
                width: parent.width
                spacing: 8
                IslandSection {
                    width: parent.width
                    title: "Updates"
                    IslandRow {
                        objectName: "general:checkedLine"
                        width: parent.width
                        title: root.paneModel ? root.paneModel.checkedLine : ""
                        trailing: Component {
                            SettingsButton {
                                objectName: "general:checkUpdates"
                                size: "small"
                                text: "Check Now"
                                enabled: root.paneModel.canCheckUpdates
                                onClicked: root.paneModel.checkUpdatesNow()
                            }
                        }
                    }
                    IslandDivider { visible: root.paneModel && root.paneModel.updatesChecking; width: parent.width; leading: 14 }
                    IslandRow {
                        visible: root.paneModel && root.paneModel.updatesChecking
                        height: visible ? implicitHeight : 0
                        width: parent.width
                        title: "Receive beta updates"
                        subtitle: "Earlier versions, and rougher ones."
                        trailing: Component {
                            SwitchTrailing {
                                objectName: "general:beta"
                                label: "Receive beta updates"
                                checked: root.paneModel.wantsBeta
                                onToggled: root.paneModel.wantsBeta = checked
                            }
                        }
                    }
                }
                SectionFooter { width: parent.width; text: root.paneModel ? root.paneModel.updatesFooter : "" }
            }

            // Privacy.
            Column {
                width: parent.width
                spacing: 8
                IslandSection {
                    width: parent.width
                    title: "Privacy"
                    IslandRow {
                        width: parent.width
                        title: "Share which connector types I add, anonymously"
                        subtitle: "Helps decide which connectors come next."
                        trailing: Component {
                            SwitchTrailing {
                                objectName: "general:sharing"
                                label: "Share which connector types I add, anonymously"
                                checked: root.paneModel.sharing
                                onToggled: root.paneModel.sharing = checked
                            }
                        }
                    }
                }
                SectionFooter {
                    width: parent.width
                    text: "When you add a connector, Quenlark sends its kind (such as GitHub), the app's version and a random id made on this computer and replaced every month. Never its name, address, account or token, and nothing from your tools. Off unless you turn it on."
                }
            }

            // The coding agents' setup, from the agents area.
            Loader {
                id: agentsLoader
                objectName: "general:agents"
                width: parent.width
                active: root.paneModel && root.paneModel.agentsSection.toString() !== ""
                source: active ? root.paneModel.agentsSection : ""
                onLoaded: item.width = Qt.binding(function() { return agentsLoader.width })
            }
        }
    }
}
