import QtQuick
import QtQuick.Controls.Basic as Controls
import Quenlark.Agents
import Quenlark.Settings
import Quenlark.Theme

// One agent session as a conversation: the header that names the agent and
// its subject with the switcher, the transcript with the status line and
// the question box, and the footer with the reply field and the actions.
// The card reports the height it wants in `contentHeight`.
Item {
    id: root
    property alias sessionId: card.sessionId
    property alias embedded: card.embedded
    // Set by a host that answers the menu itself; the card then calls `answer`.
    property alias hostAnswers: card.hostAnswers
    property string openHelp: "Open in Quenlark, with its terminal"
    property var link: null // { title, url }
    property bool hovered: hover.hovered
    property bool appeared: false
    readonly property real contentHeight: card.contentHeight(transcript.contentHeight)
    readonly property AgentCardModel model: card
    readonly property color accent: card.hasAccent ? card.accent : Island.palette.textPrimary
    readonly property font mono: Qt.font({ family: "monospace", pixelSize: 12 })
    signal open()
    signal close()
    signal show(string sessionId)
    signal follow(var link)
    signal answer(int number)

    opacity: appeared ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.InOutQuad } }
    Component.onCompleted: { card.appear(); appearTimer.start() }
    Component.onDestruction: card.disappear()
    Timer { id: appearTimer; interval: 120; onTriggered: root.appeared = true }
    HoverHandler { id: hover }

    AgentCardModel {
        id: card
        onTranscriptGrew: Qt.callLater(function() { transcript.contentY = Math.max(0, transcript.contentHeight - transcript.height) })
        onAnswered: function(number) { root.answer(number) }
    }

    Column {
        anchors.fill: parent
        // Header.
        Item {
            visible: !card.embedded
            width: parent.width
            height: visible ? 54 : 0
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                AgentMark { visible: card.hasRecord; kind: card.kind; size: 16; anchors.verticalCenter: parent.verticalCenter }
                Column {
                    spacing: 2
                    anchors.verticalCenter: parent.verticalCenter
                    Row {
                        spacing: 8
                        Text {
                            objectName: "agentName"
                            text: card.agentName
                            textFormat: Text.PlainText
                            font.pixelSize: 13; font.weight: Font.DemiBold
                            color: Island.palette.textPrimary
                        }
                        Text {
                            text: card.subjectTitle
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            elide: Text.ElideRight
                            width: Math.min(implicitWidth, 200)
                            color: AgentTones.tooltipSecondaryInk
                        }
                    }
                    Row {
                        visible: card.what.length > 0
                        spacing: 6
                        Text {
                            objectName: "subjectWhat"
                            text: card.what
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            elide: Text.ElideRight
                            width: Math.min(implicitWidth, 240)
                            color: Qt.rgba(Island.palette.textPrimary.r, Island.palette.textPrimary.g, Island.palette.textPrimary.b, 0.72)
                        }
                        Text { text: card.when; textFormat: Text.PlainText; font.pixelSize: 11; color: AgentTones.tooltipSecondaryInk }
                    }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Row {
                    visible: card.siblingCount >= 2
                    spacing: 2
                    anchors.verticalCenter: parent.verticalCenter
                    CardIconButton { symbol: "chevron.left"; help: "The session before"; onClicked: root.show(card.previousSession()) }
                    Text {
                        objectName: "counter"
                        text: card.counter
                        textFormat: Text.PlainText
                        font.pixelSize: 11; font.weight: Font.Medium
                        color: AgentTones.tooltipSecondaryInk
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    CardIconButton { symbol: "chevron.right"; help: "The next session"; onClicked: root.show(card.nextSession()) }
                }
                Row {
                    spacing: 6
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle { width: 6; height: 6; radius: 3; color: root.accent; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: card.mode; textFormat: Text.PlainText; font.pixelSize: 11; color: AgentTones.tooltipSecondaryInk }
                }
                Row {
                    opacity: root.hovered ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 160 } }
                    anchors.verticalCenter: parent.verticalCenter
                    CardIconButton { visible: root.link !== null; symbol: "arrow.up.right"; help: root.link ? root.link.title : ""; onClicked: root.follow(root.link) }
                    CardIconButton { symbol: "arrow.up.forward.app"; help: root.openHelp; onClicked: root.open() }
                    CardIconButton { objectName: "closeCard"; symbol: "xmark"; help: "Close; the session goes on"; onClicked: root.close() }
                }
            }
        }
        Rectangle { visible: !card.embedded; width: parent.width; height: 110 / 117; color: Island.palette.ringTrack }

        // Transcript.
        Flickable {
            id: transcript
            objectName: "transcript"
            width: parent.width
            height: parent.height - (card.embedded ? 0 : 54 + 110 / 117) - (footer.visible ? 44 : 0)
            contentHeight: rows.implicitHeight + 2 * rows.y
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: rows
                x: card.embedded ? 12 : 18
                y: card.embedded ? 10 : 14
                width: transcript.width - 2 * x
                spacing: 10
                Text {
                    visible: card.hasRecord
                    width: parent.width
                    text: card.firstMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: root.mono
                    color: AgentTones.tooltipSecondaryInk
                }
                Repeater {
                    model: card.entries
                    AgentEntryRow {
                        required property var modelData
                        width: rows.width
                        entry: modelData
                        accent: root.accent
                        font: root.mono
                    }
                }
                // The status line.
                Loader {
                    width: rows.width
                    active: card.statusLine.length > 0
                    sourceComponent: card.statusLine === "waiting" ? waitingLine
                                   : card.statusLine === "failed" ? failedLine
                                   : card.statusLine === "working" ? workingLine : endedLine
                }
                QuestionBox {
                    objectName: "questionBox"
                    visible: card.questionBox !== null
                    width: rows.width
                    box: card.questionBox
                    accent: root.accent
                    font: root.mono
                }
                Item { width: 1; height: 1 }
            }
        }

        // Footer.
        Item {
            id: footer
            visible: !card.embedded && card.showsFooter
            width: parent.width
            height: visible ? 44 : 0
            Rectangle { width: parent.width; height: 110 / 117; color: Island.palette.ringTrack }
            Row {
                id: footerActions
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 18
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                layoutDirection: Qt.RightToLeft
                // The alert's part, then End and Interrupt, right to left.
                PillButton { visible: card.alertPart === "new" || card.alertPart === "acknowledged"; title: "Resolve"; symbol: "checkmark"; onClicked: card.resolve() }
                QuietButton { visible: card.alertPart === "new"; title: "Acknowledge"; symbol: "eye"; onClicked: card.acknowledge() }
                Row {
                    visible: card.alertPart === "resolved"
                    spacing: 4
                    anchors.verticalCenter: parent.verticalCenter
                    KitSymbol { name: "checkmark"; size: 12; semibold: true; color: Island.palette.ample }
                    Text { text: "Resolved"; textFormat: Text.PlainText; font.pixelSize: 12; font.weight: Font.DemiBold; color: Island.palette.ample }
                }
                QuietButton { visible: card.offersEnd; title: "End"; symbol: "stop.fill"; help: "End the agent's process; resume it later"; onClicked: card.end() }
                QuietButton { visible: card.offersInterrupt; title: "Interrupt"; symbol: "hand.raised.fill"; help: "Stop the step it is on; the session goes on, waiting for your words"; onClicked: card.interrupt() }
            }
            TextInput {
                id: reply
                objectName: "replyField"
                visible: card.takesWords
                anchors.left: parent.left
                anchors.leftMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                // What the actions leave of the footer, so the prompt never runs under them.
                width: Math.max(40, Math.min(parent.width * 0.5, parent.width - 36 - footerActions.implicitWidth - 12))
                text: card.draft
                onTextEdited: card.draft = text
                font: root.mono
                color: Island.palette.textPrimary
                clip: true
                onAccepted: card.send()
                Text {
                    visible: reply.text.length === 0
                    width: reply.width
                    elide: Text.ElideRight
                    text: card.replyPrompt
                    textFormat: Text.PlainText
                    font: root.mono
                    color: AgentTones.tooltipSecondaryInk
                }
            }
        }
    }

    Component {
        id: waitingLine
        Text {
            text: "Waiting for you: answer it in the terminal \u2197"
            textFormat: Text.PlainText
            font: root.mono
            color: root.accent
            TapHandler { onTapped: root.open() }
        }
    }
    Component {
        id: failedLine
        AgentBullet {
            color: Island.palette.critical
            Text { id: problem; width: parent.width; text: card.problem; textFormat: Text.PlainText; wrapMode: Text.Wrap; font: root.mono; color: Island.palette.textPrimary }
        }
    }
    Component {
        id: workingLine
        AgentWorkingLine { kind: card.kind; accent: root.accent; words: card.workingWords }
    }
    Component {
        id: endedLine
        Row {
            spacing: 10
            Text { text: "The session ended."; textFormat: Text.PlainText; font: root.mono; color: AgentTones.tooltipSecondaryInk; anchors.verticalCenter: parent.verticalCenter }
            PillButton { visible: card.offersResume; title: "Resume"; symbol: "play.fill"; onClicked: card.resume() }
        }
    }
}
