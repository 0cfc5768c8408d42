import QtQuick
import QtQuick.Controls
import Quenlark.Inbox
import Quenlark.Items
import Quenlark.Theme

// The selected entry: header with status and age, what was observed and
// expected and the rule, what fired it, the failure line, the action bar.
Item {
    id: detail
    objectName: "inboxDetail"
    required property InboxWindow inbox
    readonly property var entry: inbox.detail

    // Header.
    Item {
        id: header
        x: 20; y: 16
        width: parent.width - 40
        height: 44
        InboxMark {
            id: mark
            objectName: "detailMark"
            size: 38
            mark: detail.entry.mark || ""
            agent: detail.entry.markAgent || ""
            alone: detail.entry.markAlone === true
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            x: 50
            width: parent.width - 50 - openButton.width - 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                objectName: "detailTitle"
                width: parent.width
                text: detail.entry.title || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 17
                font.weight: Font.DemiBold
                font.letterSpacing: -0.2
                color: Island.ink.primary
            }
            Row {
                spacing: 8
                Rectangle {
                    objectName: "statusCapsule"
                    readonly property color tone: detail.entry.statusTone === "ok" ? Island.tint.ok
                                                : detail.entry.statusTone === "info" ? Island.tint.info
                                                : detail.entry.statusTone === "ask" && (detail.entry.askTint || "") !== ""
                                                  ? detail.entry.askTint : Island.tint.fresh
                    height: 18
                    width: statusRow.implicitWidth + 14
                    radius: 9
                    color: Qt.rgba(tone.r, tone.g, tone.b, 0.16)
                    Row {
                        id: statusRow
                        anchors.centerIn: parent
                        spacing: 5
                        Rectangle { width: 6; height: 6; radius: 3; color: parent.parent.tone; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: detail.entry.status || ""; font.pixelSize: 11; font.weight: Font.DemiBold; color: parent.parent.tone }
                    }
                }
                Text {
                    text: detail.entry.subtitle || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Island.ink.secondary
                }
            }
        }
        InboxButton {
            id: openButton
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            control: ({ icon: "arrow.up.forward.app", title: detail.entry.openTitle || "", words: true, key: "O",
                        help: detail.entry.openHelp || "" })
            onClicked: detail.inbox.act("open")
        }
    }

    // The middle area, between the header and the failure line: the alert
    // part, and under it the agent part when an agent works on the entry.
    Item {
        id: middle
        objectName: "middleArea"
        y: header.y + header.height + 16
        width: parent.width
        height: Math.max(0, bottomPart.y - y)
        readonly property bool hasSession: detail.entry.hasSession === true
        // The conversation may take the whole area (F), only for an entry with a session.
        readonly property bool expanded: hasSession && detail.entry.expanded === true
        // What fired the alert: all the height the facts leave, or with an
        // agent part below at most max(120, 0.36 x this area's height).
        readonly property real firedRoom: Math.max(72, height - facts.height - 12 - 12)
        readonly property real firedHeight: hasSession ? Math.min(firedRoom, detail.inbox.firedLimit(height)) : firedRoom

        Column {
            id: alertPart
            objectName: "alertPart"
            x: 20
            width: parent.width - 40
            spacing: 12
            visible: detail.entry.hasAlert === true && !middle.expanded
            bottomPadding: 12
            Rectangle {
                id: facts
                objectName: "facts"
                width: parent.width
                height: factsRow.implicitHeight + 20
                radius: 12
                color: Island.fill.group
                border.color: Island.fill.groupEdge
                Row {
                    id: factsRow
                    y: 10
                    width: parent.width
                    // Three facts that stay while the detail redraws, so a
                    // pointer resting on one keeps its help.
                    Repeater {
                        model: 3
                        Item {
                            required property int index
                            readonly property var modelData: ({
                                label: [qsTr("Observed"), qsTr("Expected"), qsTr("Rule")][index],
                                value: [detail.entry.observed, detail.entry.expected, detail.entry.rule][index] || "",
                                fresh: index === 0
                            })
                            width: factsRow.width / 3
                            height: factColumn.implicitHeight
                            Rectangle { visible: index > 0; width: 1; height: parent.height; color: Island.fill.separator }
                            Column {
                                id: factColumn
                                x: 14
                                width: parent.width - 28
                                spacing: 3
                                Text { text: modelData.label; font: Island.font.caption; color: Island.ink.secondary }
                                // The value shrinks to 90 % before it is cut short.
                                Text {
                                    id: fullSize
                                    visible: false
                                    width: parent.width
                                    text: modelData.value
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    font.pointSize: 9.75
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    objectName: "factValue" + index
                                    width: parent.width
                                    text: modelData.value
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    font.pointSize: fullSize.truncated ? 9.75 * 0.9 : 9.75
                                    font.weight: Font.DemiBold
                                    color: modelData.fresh ? Island.tint.fresh : Island.ink.primary
                                    MouseArea { id: factHover; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
                                    ToolTipText {
                                        objectName: "factHelp" + index
                                        x: 0
                                        shown: factHover.containsMouse && modelData.value !== ""
                                        text: modelData.value
                                    }
                                }
                            }
                        }
                    }
                }
            }
            // What fired it: the items the alert kept, its rows, or a line
            // that none were kept.
            Item {
                objectName: "firedSlot"
                width: parent.width
                height: middle.firedHeight
                Flickable {
                    objectName: "itemsArea"
                    visible: detail.entry.showsItems === true
                    anchors.fill: parent
                    clip: true
                    contentWidth: width
                    contentHeight: items.height
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    AlertItems {
                        id: items
                        objectName: "alertItems"
                        width: parent.width
                        // The card takes what the list leaves, and at least its own floor.
                        height: Math.max(middle.firedHeight, minimumHeight)
                        model: detail.inbox.items
                    }
                }
                Rectangle {
                    objectName: "rowsSlot"
                    visible: detail.entry.showsItems !== true
                    anchors.fill: parent
                    radius: 12
                    color: Island.fill.group
                    border.color: Island.fill.groupEdge
                    clip: (detail.entry.rowCount || 0) > 0
                    RowsTable {
                        objectName: "rowsTable"
                        visible: (detail.entry.rowCount || 0) > 0 && detail.entry.showsItems !== true
                        anchors.fill: parent
                        anchors.margins: 1
                        model: detail.inbox.rows
                        fillsHeight: true
                    }
                    Text {
                        visible: (detail.entry.rowCount || 0) === 0
                        anchors.centerIn: parent
                        text: qsTr("No rows were kept for this alert.")
                        font.pixelSize: 12
                        color: Island.ink.secondary
                    }
                }
            }
        }

        // The agent part of the entry's session takes what the alert part
        // leaves; another session gets a fresh part, with its own card and
        // draft, while the same one keeps them across every redraw.
        readonly property string shownSession: hasSession ? (detail.entry.sessionId || "") : ""
        property string builtSession
        onShownSessionChanged: rebuild()
        Component.onCompleted: rebuild()
        function rebuild() {
            if (shownSession === builtSession)
                return
            builtSession = shownSession
            agentLoader.active = false
            agentLoader.active = shownSession !== ""
        }
        Loader {
            id: agentLoader
            active: false
            y: alertPart.visible ? alertPart.height : 0
            width: middle.width
            height: Math.max(0, middle.height - y)
            Behavior on y { NumberAnimation { duration: Island.motion.springDuration; easing.type: Easing.BezierSpline; easing.bezierCurve: Island.motion.springCurve } }
            sourceComponent: InboxAgentPart {
                objectName: "agentArea"
                sessionId: middle.builtSession
                inbox: detail.inbox
            }
        }
    }

    Column {
        id: bottomPart
        anchors.bottom: parent.bottom
        width: parent.width
        Text {
            visible: (detail.entry.note || "") !== ""
            x: 20
            width: parent.width - 40
            bottomPadding: 10
            leftPadding: 17
            Symbol { y: 2; name: "exclamationmark.triangle.fill"; size: 12; color: Island.tint.error }
            text: detail.entry.note || ""
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Island.tint.error
        }
        InboxActionBar {
            width: parent.width
            height: 58
            inbox: detail.inbox
        }
    }
}
