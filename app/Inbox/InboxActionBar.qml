import QtQuick
import QtQml
import QtQuick.Controls
import Quenlark.Inbox
import Quenlark.Theme

// The selected entry's actions: the widest of three densities that fits.
Item {
    id: bar
    objectName: "actionBar"
    required property InboxWindow inbox
    readonly property var actions: inbox.actions
    readonly property real available: width - 32
    readonly property string density: fullRow.natural <= available ? "full"
                                    : compactRow.natural <= available ? "compact" : "minimal"

    Rectangle { width: parent.width; height: 1; color: Island.fill.separator }

    component Controls: Item {
        id: controls
        property string which
        readonly property var part: (bar.actions[which] || {})
        // Its width without the flexible space: both groups and the least gap.
        readonly property real natural: leadingRow.implicitWidth + trailingRow.implicitWidth + 8
        width: bar.available
        height: 28
        Row {
            id: leadingRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Repeater {
                model: controls.part.leading || []
                Loader {
                    required property var modelData
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    sourceComponent: modelData.op === "text" ? plain : button
                    Component {
                        id: plain
                        Text {
                            text: modelData.title
                            font.pixelSize: 12
                            color: modelData.title === "Hand to" ? Island.ink.secondary : Island.ink.tertiary
                        }
                    }
                    Component {
                        id: button
                        InboxButton {
                            objectName: "action:" + modelData.op
                            control: modelData
                            onClicked: bar.inbox.act(modelData.op, modelData.number)
                        }
                    }
                }
            }
        }
        Row {
            id: trailingRow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Repeater {
                model: controls.part.trailing || []
                InboxButton {
                    id: trailingButton
                    required property var modelData
                    objectName: "action:" + modelData.op
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    control: modelData
                    onClicked: bar.inbox.act(modelData.op, modelData.number)
                    // Snooze held: the other lengths.
                    onHeld: if (modelData.op === "snooze") snoozeMenu.popup(trailingButton, 0, trailingButton.height + 4)
                }
            }
        }
    }

    DarkMenu {
        id: snoozeMenu
        objectName: "snoozeMenu"
        Instantiator {
            model: bar.inbox.snoozeChoices
            delegate: DarkMenuItem {
                required property string modelData
                required property int index
                objectName: "snooze:" + index
                text: modelData
                onTriggered: bar.inbox.act("snoozeChoice", index)
            }
            onObjectAdded: (index, object) => snoozeMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => snoozeMenu.removeItem(object)
        }
    }

    Controls { id: fullRow; which: "full"; visible: bar.density === "full"; x: 16; anchors.verticalCenter: parent.verticalCenter }
    Controls { id: compactRow; which: "compact"; visible: bar.density === "compact"; x: 16; anchors.verticalCenter: parent.verticalCenter }
    Controls { id: minimalRow; which: "minimal"; visible: bar.density === "minimal"; x: 16; anchors.verticalCenter: parent.verticalCenter }
}
