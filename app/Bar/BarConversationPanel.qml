import QtQuick
import Quenlark.Agents
import Quenlark.Bar
import Quenlark.Settings
import Quenlark.Theme

// An agent's live conversation beside the bar: header, transcript that can
// load earlier entries while keeping the reader where they were, and a reply
// field when words can be sent.
Rectangle {
    id: root
    property BarConversationModel model
    readonly property real contentHeight: 520
    height: 520
    radius: 14
    color: Qt.rgba(0.07, 0.07, 0.08, 0.96)
    border.width: 1
    border.color: Island.fill.groupEdge
    clip: true
    Component.onCompleted: if (model) model.shown()
    Component.onDestruction: if (model) model.hidden()

    Column {
        anchors.fill: parent
        Item {
            width: parent.width
            height: 54
            Row {
                x: 16
                spacing: 10
                anchors.verticalCenter: parent.verticalCenter
                AgentMark { kind: root.model ? root.model.kind : ""; size: 16; anchors.verticalCenter: parent.verticalCenter }
                Column {
                    spacing: 2
                    Text { text: root.model ? root.model.title : ""; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.DemiBold; color: Island.palette.textPrimary }
                    Text { objectName: "conversationSubtitle"; text: root.model ? root.model.subtitle : ""; textFormat: Text.PlainText; font.pointSize: 8.625; color: Island.ink.secondary }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0
                Rectangle {
                    objectName: "statusDot"
                    width: 8; height: 8; radius: 4
                    anchors.verticalCenter: parent.verticalCenter
                    color: root.model ? root.model.statusColor : "transparent"
                }
                Item { width: 6; height: 1 }
                CardIconButton { objectName: "showWindow"; visible: root.model && root.model.openTitle !== ""; symbol: "arrow.up.forward.app"; help: root.model ? root.model.openTitle : ""; onClicked: root.model.openWindow() }
                CardIconButton { objectName: "closeConversation"; symbol: "xmark"; help: "Close"; onClicked: root.model.close() }
            }
        }
        Rectangle { width: parent.width; height: 110 / 117; color: Island.palette.ringTrack }
        Item {
            width: parent.width
            height: parent.height - 55 - (reply.visible ? 45 : 0)
            Text {
                objectName: "loading"
                visible: root.model && root.model.loading
                anchors.centerIn: parent
                text: "Loading the conversation\u2026"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Island.ink.secondary
            }
            ListView {
                id: transcript
                objectName: "conversationTranscript"
                visible: root.model && !root.model.loading
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 12
                anchors.bottomMargin: 12
                clip: true
                spacing: 10
                model: root.model ? root.model.rows : []
                // Opens on the newest entries.
                onCountChanged: if (!keepPlace.pending) positionViewAtEnd()
                header: Item {
                    width: transcript.width
                    height: root.model && root.model.hasEarlier ? earlier.height + 10 : 0
                    Text {
                        id: earlier
                        visible: root.model && root.model.hasEarlier
                        width: parent.width
                        topPadding: 6; bottomPadding: 6
                        horizontalAlignment: Text.AlignHCenter
                        text: root.model && root.model.readingEarlier ? "Reading\u2026" : "Earlier in the conversation"
                        textFormat: Text.PlainText
                        font.pixelSize: 12; font.weight: Font.Medium
                        color: Island.ink.secondary
                        TapHandler { enabled: root.model && !root.model.readingEarlier; onTapped: { keepPlace.arm(); root.model.readEarlier() } }
                    }
                }
                delegate: AgentEntryRow {
                    required property var modelData
                    width: transcript.width
                    entry: modelData
                    accent: root.model ? root.model.accent : "white"
                }
            }
            // Earlier entries added in front: the one that was at the top
            // stays at the top.
            QtObject {
                id: keepPlace
                property bool pending: false
                property real first: 0
                function arm() { pending = true; first = root.model.first }
            }
            Connections {
                target: root.model
                function onChanged() {
                    if (keepPlace.pending && root.model.first < keepPlace.first) {
                        const index = keepPlace.first - root.model.first
                        keepPlace.pending = false
                        Qt.callLater(function() { transcript.positionViewAtIndex(index, ListView.Beginning) })
                    }
                }
            }
        }
        Rectangle { visible: reply.visible; width: parent.width; height: 110 / 117; color: Island.palette.ringTrack }
        TextInput {
            id: reply
            objectName: "conversationReply"
            readonly property var draft: root.model ? root.model.reply : null
            visible: draft !== null
            x: 16
            width: parent.width - 32
            height: 44
            verticalAlignment: TextInput.AlignVCenter
            font.family: "monospace"; font.pixelSize: 12
            color: Island.palette.textPrimary
            clip: true
            text: draft ? draft.draft : ""
            onTextEdited: if (draft) draft.draft = text
            onAccepted: if (draft) draft.submit()
            Text {
                visible: reply.text.length === 0
                anchors.verticalCenter: parent.verticalCenter
                text: root.model ? root.model.replyPrompt : ""
                textFormat: Text.PlainText
                font: reply.font
                color: Island.ink.tertiary
            }
            Text {
                objectName: "replyRefused"
                visible: reply.draft !== null && reply.draft.refused
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                text: "Not sent: it could not take your words just now"
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Island.palette.watch
            }
        }
    }
}
