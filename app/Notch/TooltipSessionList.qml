import QtQuick
import Quenlark.Agents
import Quenlark.Settings
import Quenlark.Theme
import Quenlark.Notch

// The sessions and alert rows under a cell's card, in the view model's
// order and cap: two lines each (name and state; what it waits for or its
// detail, and the time since). Under the pointer a row that offers actions
// shows them in place of its state: snooze (then the snooze lengths), its
// link, and the agents to hand it to. A click on the row brings its agent
// forward or opens it.
Column {
    id: list
    property var rows: []
    property string more: ""
    required property NotchInk ink
    property NotchViewModel island: null
    readonly property font bodyFont: Qt.font({ pixelSize: 9.480715 })
    function tint(name) { return name === "secondaryInk" ? ink.secondaryInk : ink.of(name) }

    // The divider.
    Item {
        width: parent.width
        height: 7.521368 + 0.940171
        Rectangle { y: 7.521368; width: parent.width; height: 0.940171; color: Island.palette.ringTrack }
    }

    // A compact capsule button of a row.
    component RowButton: Rectangle {
        id: button
        property string help
        // A worded label's width; an icon's button is a fixed square.
        property real labelWidth: 0
        signal clicked()
        default property alias label: face.data
        implicitWidth: Math.max(19.555556, labelWidth + 2 * 6.017094)
        implicitHeight: 16.547009
        radius: height / 2
        color: Qt.rgba(Island.palette.textPrimary.r, Island.palette.textPrimary.g, Island.palette.textPrimary.b,
                       buttonHover.hovered ? 0.18 : 0.08)
        Accessible.name: help
        Item { id: face; anchors.fill: parent }
        HoverHandler { id: buttonHover }
        MouseArea { anchors.fill: parent; onClicked: button.clicked() }
        ToolTipText { shown: buttonHover.hovered && button.help.length > 0; text: button.help }
    }

    Repeater {
        model: list.rows
        delegate: Item {
            id: row
            required property var modelData
            objectName: "sessionRow-" + modelData.id
            width: list.width
            height: 7.521368 + lines.height
            readonly property bool hovered: rowHover.hovered
            property bool choosingSnooze: false
            readonly property bool offers: modelData.offersSnooze || modelData.linkTitle.length > 0
                                           || modelData.agents.length > 0
            readonly property bool showsActions: hovered && offers
            onHoveredChanged: if (!hovered) choosingSnooze = false

            HoverHandler { id: rowHover }
            MouseArea { anchors.fill: parent; onClicked: if (list.island) list.island.clickRow(row.modelData.id) }

            Column {
                id: lines
                y: 7.521368
                width: parent.width
                spacing: 3.760684
                // First line: name, then its state, or its actions.
                Item {
                    width: parent.width
                    height: Math.max(name.implicitHeight, 16.547009 * (row.showsActions ? 1 : 0))
                    Text {
                        id: name
                        objectName: "rowName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - (row.showsActions ? actions.width : state.width) - 7.521368
                        text: row.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Island.palette.textPrimary
                        font: list.bodyFont
                    }
                    Row {
                        id: state
                        visible: !row.showsActions
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4.512821
                        Text {
                            objectName: "rowStatus"
                            text: row.modelData.status
                            textFormat: Text.PlainText
                            color: list.tint(row.modelData.tint)
                            font: list.bodyFont
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        AgentMark {
                            visible: row.modelData.agent.length > 0
                            kind: row.modelData.agent
                            size: 11.282051
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        // An alert row's state as a small ring.
                        Rectangle {
                            visible: row.modelData.agent.length === 0
                            width: 9.025641
                            height: width
                            radius: width / 2
                            color: "transparent"
                            border.width: 1.504274
                            border.color: list.tint(row.modelData.tint)
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    Row {
                        id: actions
                        objectName: "rowActions"
                        visible: row.showsActions
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 3.760684
                        Repeater {
                            model: row.choosingSnooze ? list.island.snoozeChoices() : []
                            delegate: RowButton {
                                required property var modelData
                                required property int index
                                objectName: "snoozeChoice"
                                help: modelData.help
                                onClicked: list.island.snoozeRow(row.modelData.id, index)
                                labelWidth: choiceTitle.implicitWidth
                                Text {
                                    id: choiceTitle
                                    anchors.centerIn: parent
                                    text: modelData.title
                                    textFormat: Text.PlainText
                                    color: Island.palette.textPrimary
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                        RowButton {
                            objectName: "rowSnooze"
                            visible: !row.choosingSnooze && row.modelData.offersSnooze
                            help: "Snooze"
                            onClicked: row.choosingSnooze = true
                            KitSymbol { anchors.centerIn: parent; name: "moon.zzz"; size: 10; semibold: true; color: Island.palette.textPrimary }
                        }
                        RowButton {
                            objectName: "rowLink"
                            visible: !row.choosingSnooze && row.modelData.linkTitle.length > 0
                            help: row.modelData.linkTitle
                            onClicked: list.island.followRowLink(row.modelData.id)
                            KitSymbol { anchors.centerIn: parent; name: "arrow.up.right"; size: 10; semibold: true; color: Island.palette.textPrimary }
                        }
                        Repeater {
                            model: row.choosingSnooze ? [] : row.modelData.agents
                            delegate: RowButton {
                                id: agentButton
                                required property string modelData
                                objectName: "rowAgent-" + modelData
                                help: "Ask " + AgentViews.name(modelData) + " about this one"
                                onClicked: list.island.askAgentOnRow(row.modelData.id, modelData)
                                AgentMark { anchors.centerIn: parent; kind: agentButton.modelData; size: 11.282051 }
                            }
                        }
                    }
                }
                // Second line.
                Item {
                    width: parent.width
                    height: detail.implicitHeight
                    Text {
                        id: detail
                        objectName: "rowDetail"
                        width: parent.width - trailing.implicitWidth - 7.521368
                        text: row.modelData.detail
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: list.ink.secondaryInk
                        font: list.bodyFont
                    }
                    Text {
                        id: trailing
                        anchors.right: parent.right
                        text: row.modelData.trailing
                        textFormat: Text.PlainText
                        color: list.ink.secondaryInk
                        font: list.bodyFont
                    }
                }
            }
        }
    }

    Text {
        objectName: "moreSessions"
        visible: list.more.length > 0
        topPadding: 7.521368
        text: list.more
        textFormat: Text.PlainText
        color: list.ink.secondaryInk
        font: list.bodyFont
    }
}
