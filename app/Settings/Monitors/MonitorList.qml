import QtQuick
import QtQuick.Controls
import Quenlark.Settings
import Quenlark.Theme

// Every monitor with its state: three filter tiles, then the hold banner,
// the header line and one group of rows narrowed by the tile and the
// header's search.
Item {
    id: root
    property MonitorsPaneModel paneModel
    MonitorListModel { id: listModel; objectName: "monitorList"; pane: root.paneModel }

    Row {
        id: tiles
        objectName: "monitorFilters"
        x: 28; y: 14
        width: parent.width - 56
        spacing: 12
        Repeater {
            model: listModel.tiles
            delegate: Rectangle {
                id: tile
                required property var modelData
                objectName: "filter:" + modelData.filter
                width: (tiles.width - 24) / 3
                height: face.implicitHeight + 24
                radius: 12
                color: modelData.selected ? Island.fill.selected : tileHover.hovered ? Island.fill.control : Island.fill.group
                border.color: modelData.selected ? Kit.accent : Island.fill.groupEdge
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name + ", " + modelData.count
                HoverHandler { id: tileHover }
                TapHandler { onTapped: listModel.filter = tile.modelData.filter }
                Column {
                    id: face
                    x: 12; y: 12
                    width: parent.width - 24
                    spacing: 8
                    Item {
                        width: parent.width
                        height: 26
                        SymbolTile { symbol: tile.modelData.symbol; color: Island.tint[tile.modelData.tint]; size: 26 }
                        Text {
                            objectName: "tileCount"
                            anchors.right: parent.right
                            text: tile.modelData.count
                            textFormat: Text.PlainText
                            font.pixelSize: 22
                            font.weight: Font.DemiBold
                            color: tile.modelData.count > 0 ? Island.ink.primary : Island.ink.tertiary
                        }
                    }
                    Text {
                        text: tile.modelData.name
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: tile.modelData.selected ? Island.ink.primary : Island.ink.secondary
                    }
                }
            }
        }
    }

    Column {
        id: top
        x: 28
        anchors.top: tiles.bottom
        anchors.topMargin: 24
        width: parent.width - 56
        spacing: 10

        Rectangle {
            objectName: "holdBanner"
            visible: listModel.held
            width: parent.width
            height: visible ? holdRow.implicitHeight + 24 : 0
            radius: 12
            color: Qt.rgba(Island.tint.info.r, Island.tint.info.g, Island.tint.info.b, 0.10)
            border.color: Qt.rgba(Island.tint.info.r, Island.tint.info.g, Island.tint.info.b, 0.30)
            Row {
                id: holdRow
                x: 14; y: 12
                spacing: 12
                SymbolTile { symbol: "pause"; color: Island.tint.info; size: 28 }
                Column {
                    spacing: 2
                    Text { text: "Monitors are paused"; textFormat: Text.PlainText; font: Island.font.rowTitle; color: Island.ink.primary }
                    Text { text: "The Mac is asleep or locked, so monitors wait and resume on their own."; textFormat: Text.PlainText; font: Island.font.rowDetail; color: Island.ink.secondary }
                }
            }
        }

        Item {
            width: parent.width
            height: Math.max(22, header.implicitHeight)
            Row {
                id: header
                x: 4
                width: parent.width - 8
                spacing: 6
                Text {
                    objectName: "listTitle"
                    text: listModel.title
                    textFormat: Text.PlainText
                    font: Island.font.sectionTitle
                    color: Island.ink.primary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    objectName: "listCounts"
                    text: listModel.countsText
                    textFormat: Text.PlainText
                    font: Island.font.sectionSubtitle
                    color: Island.ink.secondary
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    visible: listModel.checkedText !== ""
                    text: "\u00B7"
                    color: Island.ink.tertiary
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "listChecked"
                    visible: listModel.checkedText !== ""
                    text: listModel.checkedText
                    textFormat: Text.PlainText
                    font: Island.font.sectionSubtitle
                    color: Island.ink.secondary
                    anchors.verticalCenter: parent.verticalCenter
                }
                KitSymbol {
                    objectName: "addProblem"
                    visible: listModel.recommendationCount > 0 && listModel.addProblem !== ""
                    name: "exclamationmark.triangle.fill"
                    size: 11
                    color: Island.tint.error
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: listModel.addProblem
                }
                SettingsButton {
                    objectName: "addRecommended"
                    visible: listModel.recommendationCount > 0
                    size: "small"
                    symbol: "sparkles"
                    text: "Add Recommended"
                    onClicked: listModel.addRecommended()
                    ToolTipText { shown: parent.hoverFlag; text: listModel.recommendationHelp }
                }
            }
        }
    }

    Rectangle {
        id: group
        objectName: "monitorGroup"
        x: 28
        anchors.top: top.bottom
        anchors.topMargin: 10
        width: parent.width - 56
        height: Math.min(parent.height - y - 28, listModel.nothingShown ? 120 : rows.contentHeight)
        radius: 12
        color: Island.fill.group
        border.color: Island.fill.groupEdge
        clip: true

        Column {
            objectName: "nothingShown"
            visible: listModel.nothingShown
            anchors.centerIn: parent
            spacing: 8
            KitSymbol { anchors.horizontalCenter: parent.horizontalCenter; name: listModel.emptySymbol; size: 18; color: Island.ink.tertiary }
            Text {
                objectName: "nothingShownText"
                text: listModel.emptyText
                textFormat: Text.PlainText
                font: Island.font.sectionSubtitle
                color: Island.ink.secondary
            }
        }

        ListView {
            id: rows
            objectName: "monitorRows"
            anchors.fill: parent
            visible: !listModel.nothingShown
            model: listModel
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: Item {
                id: entry
                required property int index
                required property var model
                width: rows.width
                height: line.height
                IslandDivider { visible: entry.index > 0; width: parent.width; leading: 56; z: 1 }
                MonitorListRow {
                    id: line
                    width: parent.width
                    list: listModel
                    pane: root.paneModel
                    anyHeld: listModel.held
                    monitorID: entry.model.monitorID
                    name: entry.model.name
                    provider: entry.model.provider
                    glyph: entry.model.glyph
                    place: entry.model.place
                    errorLine: entry.model.errorLine
                    help: entry.model.help
                    stateText: entry.model.stateText
                    stateColor: entry.model.stateColor
                    lineColor: entry.model.lineColor
                    ringColor: entry.model.ringColor
                    countText: entry.model.countText
                    countLabel: entry.model.countLabel
                    counts: entry.model.counts
                    sparkValue: entry.model.sparkValue
                    paused: entry.model.paused
                    canRun: entry.model.canRun
                    checkEnabled: entry.model.checkEnabled
                    checkHelp: entry.model.checkHelp
                    notchMode: entry.model.notchMode
                    inNotchNow: entry.model.inNotchNow
                    notchLabel: entry.model.notchLabel
                    notchHelp: entry.model.notchHelp
                    activeHelp: entry.model.activeHelp
                }
            }
        }
    }
}
