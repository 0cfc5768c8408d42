import QtQuick
import Quenlark.Agents
import Quenlark.Bar
import Quenlark.Theme

// The bar's agents panel: every agent the bar knows, grouped by project,
// with its status dot, mark and title, and a button that ends it or puts it
// away. Each row reports only the part of its frame the list shows, so a row
// scrolled out of view cannot be hovered.
Rectangle {
    id: root
    property BarAgentsPanelModel model
    property real maxHeight: 480
    // Row id to its reachable frame in the panel's coordinates.
    readonly property var rowFrames: {
        const frames = {}
        const view = Qt.rect(list.x, list.y, list.width, list.height)
        for (let i = 0; i < rows.children.length; ++i) {
            const group = rows.children[i]
            if (!group.rowItems)
                continue
            for (let j = 0; j < group.rowItems.length; ++j) {
                const row = group.rowItems[j]
                const at = row.mapToItem(root, 0, 0)
                const part = root.model.reachable(Qt.rect(at.x, at.y, row.width, row.height), view)
                if (part.width > 0 && part.height > 0)
                    frames[row.agentId] = part
            }
        }
        list.contentY; list.height
        return frames
    }
    width: 380
    height: list.height + (usageText.visible ? 39 : 0)
    radius: 14
    color: Qt.rgba(0.07, 0.07, 0.08, 0.96)
    border.width: 1
    border.color: Island.fill.groupEdge
    clip: true

    Flickable {
        id: list
        objectName: "agentList"
        width: parent.width
        height: Math.min(rows.implicitHeight + 12, root.maxHeight)
        contentHeight: rows.implicitHeight + 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: rows
            x: 6; y: 6
            width: list.width - 12
            spacing: 2
            Repeater {
                model: root.model ? root.model.projects : []
                Column {
                    id: group
                    required property var modelData
                    property var rowItems: []
                    width: rows.width
                    Text {
                        leftPadding: 10; rightPadding: 10; topPadding: 10; bottomPadding: 2
                        text: group.modelData.name
                        textFormat: Text.PlainText
                        font.pixelSize: 12; font.weight: Font.DemiBold
                        color: Island.ink.secondary
                    }
                    Repeater {
                        model: group.modelData.agents
                        Rectangle {
                            id: row
                            required property var modelData
                            readonly property string agentId: modelData.id
                            readonly property bool hovered: root.model && root.model.hoveredRow === modelData.id
                            objectName: "barAgent_" + modelData.id
                            width: group.width
                            height: 34
                            radius: 9
                            color: hovered ? Island.fill.hover : "transparent"
                            Component.onCompleted: group.rowItems = group.rowItems.concat([row])
                            Accessible.description: modelData.help
                            TapHandler { onTapped: root.model.open(row.modelData.id) }
                            Row {
                                anchors.left: parent.left
                                anchors.leftMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 10
                                Rectangle {
                                    width: 8; height: 8; radius: 4
                                    anchors.verticalCenter: parent.verticalCenter
                                    color: row.modelData.color
                                }
                                AgentMark { kind: row.modelData.kind; size: 15; anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    width: row.width - 100
                                    text: row.modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 13; font.weight: Font.Medium
                                    color: Island.palette.textPrimary
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                            Item {
                                anchors.right: parent.right
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20; height: 20
                                opacity: row.hovered ? 1 : 0
                                Accessible.name: row.modelData.endHelp
                                Symbol { anchors.centerIn: parent; name: "xmark"; size: 11; weight: 1.4; color: Island.ink.secondary }
                                // Takes the click alone: ending never also opens the row.
                                MouseArea {
                                    id: endArea
                                    objectName: "end"
                                    anchors.fill: parent
                                    enabled: row.hovered
                                    hoverEnabled: true
                                    onClicked: root.model.end(row.modelData.id)
                                    BarToolTip { shown: endArea.containsMouse; text: row.modelData.endHelp; side: "below" }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    Rectangle {
        visible: usageText.visible
        x: 14; y: list.height
        width: parent.width - 28
        height: 1
        color: Island.fill.separator
    }
    Text {
        id: usageText
        visible: root.model && root.model.usage.length > 0
        x: 16; y: list.height + 1
        width: parent.width - 32
        height: 38
        verticalAlignment: Text.AlignVCenter
        text: root.model ? root.model.usage : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pointSize: 8.625
        color: Island.ink.secondary
    }
}
