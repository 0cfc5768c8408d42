import QtQuick
import Quenlark.Inbox
import Quenlark.Theme

// What was just done, to which entry, with Undo, and a bar that runs down
// over the 3 seconds before it takes effect.
Rectangle {
    id: toast
    required property InboxWindow inbox
    width: 380; height: 42
    radius: 12
    color: Qt.rgba(0.14, 0.14, 0.14, 1)
    border.width: 1
    border.color: Island.fill.windowEdge
    property real fraction: 1

    Row {
        x: 14
        width: parent.width - 22
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Text {
            id: words
            objectName: "toastWords"
            anchors.verticalCenter: parent.verticalCenter
            text: toast.inbox.pendingWords
            textFormat: Text.PlainText
            font.pointSize: 9.375
            font.weight: Font.DemiBold
            color: Island.ink.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - words.implicitWidth - undoButton.width - 28
            text: toast.inbox.pendingTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pointSize: 9.375
            color: Island.ink.secondary
        }
        InboxButton {
            id: undoButton
            objectName: "undoButton"
            anchors.verticalCenter: parent.verticalCenter
            control: ({ title: qsTr("Undo"), words: true, key: "Ctrl+Z", quiet: true })
            onClicked: toast.inbox.act("undo")
        }
    }
    Rectangle {
        x: 12
        y: parent.height - 3
        width: (parent.width - 24) * toast.fraction
        height: 2
        radius: 1
        color: Island.ink.tertiary
    }
    FrameAnimation {
        running: toast.visible
        onTriggered: toast.fraction = toast.inbox.remaining(Date.now())
    }
}
