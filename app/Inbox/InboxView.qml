import QtQuick
import QtQuick.Controls
import Quenlark.Inbox
import Quenlark.Theme

// The whole inbox panel: title bar, the queue on the left, the selected
// entry's detail (or the empty state) on the right, and the undo toast over
// the bottom of the right pane while an action waits.
Rectangle {
    id: root
    required property InboxWindow inbox
    objectName: "inboxView"
    color: Island.fill.window
    radius: 12
    border.color: Island.fill.windowEdge
    focus: true

    // The title bar: drag it to move the panel.
    Item {
        id: titleBar
        objectName: "titleBar"
        x: 0; y: 0
        width: parent.width
        height: 46
        DragHandler {
            target: null
            onActiveChanged: if (active) root.Window.window.startSystemMove()
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "tray.full.fill"
                size: 15
                color: Island.ink.secondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Inbox")
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Island.ink.primary
            }
            Rectangle {
                objectName: "badge"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.inbox.badge > 0
                height: 18
                width: Math.max(18, count.implicitWidth + 12)
                radius: 9
                color: Island.tint.fresh
                Text {
                    id: count
                    anchors.centerIn: parent
                    text: root.inbox.badge
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    color: "black"
                }
                Behavior on width { NumberAnimation { duration: 150 } }
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Row {
                objectName: "hotKeyHint"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.inbox.hotKeyHint
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Open from anywhere")
                    font.pixelSize: 11
                    color: Island.ink.tertiary
                }
                KeyCap { anchors.verticalCenter: parent.verticalCenter; key: root.inbox.shortcut }
            }
            Rectangle {
                objectName: "closeButton"
                width: 22; height: 22; radius: 11
                color: Island.fill.control
                Symbol {
                    anchors.centerIn: parent
                    name: "xmark"
                    size: 10
                    weight: 1.5
                    color: Island.ink.secondary
                }
                MouseArea { id: closeArea; anchors.fill: parent; hoverEnabled: true; onClicked: root.inbox.close() }
                ToolTipText { shown: closeArea.containsMouse; text: qsTr("Close (esc)"); x: -width + 22 }
            }
        }
    }
    Rectangle { id: titleLine; y: titleBar.height; width: parent.width; height: 1; color: Island.fill.separator }

    Item {
        id: body
        y: titleLine.y + 1
        width: parent.width
        height: parent.height - y
        readonly property real queueWidth: Math.min(Math.max(width / 3, 220), 290)

        InboxQueue {
            id: queue
            width: body.queueWidth
            height: parent.height
            inbox: root.inbox
        }
        Rectangle { x: body.queueWidth; width: 1; height: parent.height; color: Island.fill.separator }

        Item {
            id: right
            objectName: "detailArea"
            x: body.queueWidth + 1
            width: parent.width - x
            height: parent.height
            clip: true

            InboxDetail {
                anchors.fill: parent
                visible: root.inbox.selectedId !== "" && root.inbox.detail.title !== undefined
                inbox: root.inbox
            }
            InboxZero {
                anchors.fill: parent
                visible: !(root.inbox.selectedId !== "" && root.inbox.detail.title !== undefined)
                sentence: root.inbox.watchingSentence
            }
            UndoToast {
                objectName: "undoToast"
                inbox: root.inbox
                anchors.horizontalCenter: parent.horizontalCenter
                y: root.inbox.hasPending ? parent.height - 70 - height : parent.height
                opacity: root.inbox.hasPending ? 1 : 0
                visible: opacity > 0
                Behavior on y { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
        }
    }
}
