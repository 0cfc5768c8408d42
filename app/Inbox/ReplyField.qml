import QtQuick
import Quenlark.Inbox
import Quenlark.Theme

// The box in which the user types words to an agent that waits for them:
// one line growing to five, Return or the send button hands the trimmed
// words over once, and a refusal keeps them under a short red note.
Rectangle {
    id: root
    property string prompt
    property int request: 0
    property string key
    readonly property ReplyDraft draft: replyDraft
    readonly property bool focused: input.activeFocus
    readonly property font mono: Qt.font({ family: "monospace", pixelSize: 12 })
    // Asked for by the owner: a fresh request number takes the focus (the
    // number the field was made with asks nothing).
    property bool ready: false
    Component.onCompleted: ready = true
    onRequestChanged: if (ready) input.forceActiveFocus()

    implicitHeight: stack.implicitHeight + 18
    color: focused ? Island.fill.hover : "transparent"

    ReplyDraft { id: replyDraft }

    Row {
        id: stack
        x: 12; y: 9
        width: parent.width - 24
        spacing: 8
        Text {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 3
            text: ">"
            font: root.mono
            color: root.focused ? Island.ink.primary : Island.ink.tertiary
        }
        Item {
            id: box
            width: stack.width - 8 - 8 - trailing.width - 10
            // One line to five, then it scrolls.
            readonly property real lineHeight: fontMetrics.lineSpacing
            height: Math.min(Math.max(input.contentHeight, lineHeight), 5 * lineHeight) + 6
            FontMetrics { id: fontMetrics; font: root.mono }
            Flickable {
                id: scroller
                anchors.fill: parent
                anchors.topMargin: 3
                anchors.bottomMargin: 3
                contentWidth: width
                contentHeight: input.contentHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                function follow(r) {
                    if (contentY > r.y)
                        contentY = r.y
                    else if (contentY + height < r.y + r.height)
                        contentY = r.y + r.height - height
                }
                TextEdit {
                    id: input
                    objectName: "replyInput"
                    width: scroller.width
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font: root.mono
                    color: Island.ink.primary
                    selectByMouse: true
                    text: replyDraft.draft
                    onTextChanged: if (text !== replyDraft.draft) replyDraft.draft = text
                    onCursorRectangleChanged: scroller.follow(cursorRectangle)
                    Keys.onReturnPressed: (event) => {
                        if (event.modifiers & Qt.ShiftModifier) { event.accepted = false; return }
                        replyDraft.submit()
                    }
                    Keys.onEnterPressed: replyDraft.submit()
                }
            }
            Text {
                visible: input.length === 0
                width: parent.width
                y: 3
                elide: Text.ElideRight
                text: root.prompt
                textFormat: Text.PlainText
                font: root.mono
                color: Island.ink.tertiary
            }
        }
        Item {
            id: trailing
            anchors.bottom: parent.bottom
            width: sendButton.visible ? sendButton.width : keyCap.visible ? keyCap.width : 0
            height: sendButton.visible ? sendButton.height : keyCap.height
            KeyCap {
                id: keyCap
                objectName: "replyKeyCap"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 2
                visible: !sendButton.visible && root.key !== ""
                key: root.key
            }
            Rectangle {
                id: sendButton
                objectName: "replySend"
                visible: root.focused || replyDraft.draft !== ""
                width: 22; height: 22; radius: 11
                color: replyDraft.draft !== "" ? "white" : Island.ink.tertiary
                opacity: sendArea.pressed ? 0.7 : 1
                Accessible.name: qsTr("Send (return)")
                Accessible.role: Accessible.Button
                Symbol {
                    anchors.centerIn: parent
                    name: "arrow.up"
                    size: 13
                    weight: 1.4
                    color: "black"
                }
                MouseArea {
                    id: sendArea
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: replyDraft.canSend || replyDraft.sending
                    onClicked: replyDraft.submit()
                }
                ToolTipText { shown: sendArea.containsMouse; text: qsTr("Send (return)"); x: -width + 22 }
            }
        }
    }
    Text {
        objectName: "replyRefused"
        visible: replyDraft.refused
        anchors.left: parent.left
        anchors.leftMargin: 30
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 1
        text: qsTr("Not sent: it could not take your words just now")
        font.pointSize: 7.875
        color: Island.tint.error
    }
}
