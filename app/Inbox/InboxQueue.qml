import QtQuick
import QtQuick.Controls
import Quenlark.Inbox
import Quenlark.Theme

// The queue column: the clear line, the sections with their rows, and the
// legend of the main keys.
Item {
    id: column
    required property InboxWindow inbox

    ListView {
        id: list
        objectName: "queueList"
        x: 8; y: 8
        width: parent.width - 16
        height: parent.height - legend.height - 17
        clip: true
        spacing: 2
        model: column.inbox.queue
        boundsBehavior: Flickable.StopAtBounds
        highlightFollowsCurrentItem: false

        // Follow the selection just far enough to show its row, only when
        // it changes: the window's other changes (the ages ticking on) leave
        // the list where the user scrolled it. Not on first showing.
        property string followedId: ""
        Component.onCompleted: followedId = column.inbox.selectedId
        Connections {
            target: column.inbox
            function onChanged() {
                const id = column.inbox.selectedId
                if (id === list.followedId)
                    return
                list.followedId = id
                const row = id === "" ? -1 : column.inbox.queue.rowOf(id)
                if (row >= 0)
                    list.positionViewAtIndex(row, ListView.Contain)
            }
        }

        delegate: Loader {
            id: rowLoader
            required property string kind
            required property string title
            required property int count
            required property string entryId
            required property string detail
            required property int detailLines
            required property string note
            required property string age
            required property bool selected
            required property string dot
            required property string mark
            required property string markAgent
            required property bool markAlone
            required property string line
            required property bool lineAsks
            required property bool lineWorking
            required property string askTint
            width: list.width
            sourceComponent: kind === "clear" ? clearLine : kind === "header" ? header : entryRow

            Component {
                id: clearLine
                Row {
                    padding: 10
                    spacing: 8
                    Symbol { name: "checkmark.circle.fill"; color: Island.tint.ok; size: 14; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: qsTr("Nothing needs you")
                        color: Island.ink.primary
                        font.pointSize: 9.375
                        font.weight: Font.Medium
                    }
                }
            }
            Component {
                id: header
                Row {
                    leftPadding: 10; rightPadding: 10; topPadding: 12; bottomPadding: 4
                    spacing: 6
                    Text {
                        text: rowLoader.title
                        textFormat: Text.PlainText
                        font.pointSize: 7.875
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.6
                        color: Island.ink.tertiary
                    }
                    Text { text: rowLoader.count; font.pointSize: 7.875; font.weight: Font.Medium; color: Island.ink.tertiary }
                }
            }
            Component {
                id: entryRow
                Rectangle {
                    objectName: "queueRow:" + rowLoader.entryId
                    height: content.implicitHeight + 18
                    radius: 8
                    color: rowLoader.selected ? Island.fill.selected : hover.containsMouse ? Island.fill.hover : "transparent"
                    InboxMark {
                        id: markView
                        x: 10; y: 9
                        size: 28
                        mark: rowLoader.mark
                        agent: rowLoader.markAgent
                        alone: rowLoader.markAlone
                    }
                    Column {
                        id: content
                        x: 48; y: 9
                        width: parent.width - 48 - (rowLoader.dot !== "" ? 27 : 10)
                        spacing: 2
                        Item {
                            width: parent.width
                            height: titleText.implicitHeight
                            Text {
                                id: titleText
                                width: parent.width - ageText.implicitWidth - 6
                                text: rowLoader.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: Island.ink.primary
                            }
                            Text {
                                id: ageText
                                anchors.right: parent.right
                                anchors.baseline: titleText.baseline
                                text: rowLoader.age
                                font.pixelSize: 11
                                color: Island.ink.tertiary
                            }
                        }
                        Text {
                            visible: rowLoader.detail !== ""
                            width: parent.width
                            text: rowLoader.detail
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: rowLoader.detailLines
                            elide: Text.ElideRight
                            font.pointSize: 8.625
                            color: Island.ink.secondary
                        }
                        AgentLine {
                            objectName: "agentLine"
                            visible: rowLoader.line !== ""
                            width: parent.width
                            agent: rowLoader.markAgent !== "" ? rowLoader.markAgent : rowLoader.mark
                            text: rowLoader.line
                            asks: rowLoader.lineAsks
                            working: rowLoader.lineWorking
                            lines: 2
                            askTint: rowLoader.askTint
                        }
                        Text {
                            visible: rowLoader.note !== ""
                            width: parent.width
                            leftPadding: 15
                            Symbol { y: 2; name: "exclamationmark.triangle.fill"; size: 11; color: Island.tint.error }
                            text: rowLoader.note
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pointSize: 8.625
                            color: Island.tint.error
                        }
                    }
                    Rectangle {
                        visible: rowLoader.dot !== ""
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        y: 14
                        width: 7; height: 7; radius: 3.5
                        color: rowLoader.dot === "ask" && rowLoader.askTint !== "" ? rowLoader.askTint : Island.tint.fresh
                        Accessible.name: qsTr("Needs you")
                    }
                    MouseArea {
                        id: hover
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: column.inbox.select(rowLoader.entryId)
                    }
                }
            }
        }
    }
    Rectangle { y: legend.y - 1; width: parent.width; height: 1; color: Island.fill.separator }
    Item {
        id: legend
        objectName: "legend"
        y: parent.height - height
        width: parent.width
        height: 38
        readonly property bool wide: measure.implicitWidth <= width - 28
        Row {
            id: measure
            visible: false
            spacing: 12
            Row { spacing: 4; KeyCap { key: "J" } KeyCap { key: "K" } Text { text: "move"; font.pixelSize: 11 } }
            Row { spacing: 4; KeyCap { key: "E" } Text { text: "acknowledge"; font.pixelSize: 11 } }
            Row { spacing: 4; KeyCap { key: "Ctrl+Z" } Text { text: "undo"; font.pixelSize: 11 } }
        }
        Row {
            id: wideRow
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: legend.wide ? 12 : 10
            Row { spacing: 4; KeyCap { key: "J" } KeyCap { key: "K" } Text { text: "move"; font.pixelSize: 11; color: Island.ink.tertiary } }
            Row { spacing: 4; KeyCap { key: "E" } Text { objectName: "ackWord"; text: legend.wide ? "acknowledge" : "ack"; font.pixelSize: 11; color: Island.ink.tertiary } }
            Row { spacing: 4; KeyCap { key: "Ctrl+Z" } Text { text: "undo"; font.pixelSize: 11; color: Island.ink.tertiary } }
        }
    }
}
