import QtQuick
import Quenlark.Inbox
import Quenlark.Theme

// The agent part of the detail for the entry's session: the session bar
// (the agent, what it is doing, the conversation toggle), the conversation
// card, and the reply field while the agent takes words.
Rectangle {
    id: part
    required property InboxWindow inbox
    property string sessionId
    readonly property var entry: inbox.detail
    readonly property bool expanded: entry.expanded === true
    color: Island.fill.inset
    clip: true

    Rectangle { id: topLine; width: parent.width; height: 1; color: Island.fill.separator }

    // The session bar.
    Item {
        id: sessionBar
        objectName: "sessionBar"
        y: 1
        width: parent.width
        height: 34
        Row {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            InboxAgentMark { kind: part.entry.agent || ""; size: 13; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "sessionAgent"
                anchors.verticalCenter: parent.verticalCenter
                text: part.entry.agentName || ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Island.ink.primary
            }
            Text {
                objectName: "sessionState"
                anchors.verticalCenter: parent.verticalCenter
                text: part.entry.stateWords || ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Island.ink.secondary
            }
        }
        Item {
            id: toggle
            objectName: "conversationToggle"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: toggleRow.implicitWidth
            height: parent.height
            Accessible.name: toggleHelp.text
            Accessible.role: Accessible.Button
            Row {
                id: toggleRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: part.expanded ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right"
                    size: 13
                    semibold: true
                    color: Island.ink.secondary
                }
                KeyCap { anchors.verticalCenter: parent.verticalCenter; key: "F" }
            }
            MouseArea {
                id: toggleArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: part.inbox.act("conversation")
            }
            ToolTipText {
                id: toggleHelp
                shown: toggleArea.containsMouse
                x: -width + toggle.width
                y: toggle.height - 4
                text: part.expanded ? qsTr("Show the alert again (F)") : qsTr("Give the conversation the whole window (F)")
            }
        }
    }
    Rectangle { id: barLine; y: sessionBar.y + sessionBar.height; width: parent.width; height: 1; color: Island.fill.separator }

    // The conversation, in the card the notch uses, without its own header.
    Loader {
        id: card
        objectName: "conversationCard"
        y: barLine.y + 1
        width: parent.width
        height: Math.max(0, (reply.visible ? replyLine.y : part.height) - y)
        Component.onCompleted: {
            if (part.inbox.conversationView.toString() !== "")
                setSource(part.inbox.conversationView, { sessionId: part.sessionId, embedded: true,
                                                         hostAnswers: true,
                                                         openHelp: qsTr("Open in Quenlark, with its terminal") })
        }
        Connections {
            target: card.item
            ignoreUnknownSignals: true
            function onOpen() { part.inbox.act("open") }
            // A choice picked on the card waits out the inbox's undo like a digit key.
            function onAnswer(number) { part.inbox.act("agent", number) }
        }
    }

    // The reply field, while the agent takes words.
    Rectangle {
        id: replyLine
        visible: reply.visible
        y: reply.y - 1
        width: parent.width
        height: 1
        color: Island.fill.separator
    }
    ReplyField {
        id: reply
        objectName: "replyField"
        visible: part.entry.takesWords === true
        y: part.height - height
        width: parent.width
        prompt: part.entry.replyPrompt || ""
        request: part.inbox.replyRequest
        key: "R"
        Component.onCompleted: part.inbox.attachReply(draft)
    }
}
