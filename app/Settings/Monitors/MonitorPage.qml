import QtQuick
import QtQuick.Controls
import Quenlark.Items
import Quenlark.Settings
import Quenlark.Theme

// One monitor's page: banners, the four figures, its history, its alerts,
// the rows it matches now (with a filter, Copy CSV and Export), the detail
// of a matching item, and its query.
ScrollView {
    id: root
    property MonitorsPaneModel paneModel
    property string monitorID
    contentWidth: availableWidth
    contentHeight: page.exists ? pieces.implicitHeight : availableHeight
    clip: true
    MonitorPageModel { id: page; objectName: "monitorPage"; pane: root.paneModel; monitorID: root.monitorID }

    Text {
        objectName: "monitorGone"
        visible: !page.exists
        width: root.availableWidth
        height: root.availableHeight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: "This monitor no longer exists."
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Island.ink.secondary
    }

    Column {
        id: pieces
        visible: page.exists
        x: 28
        width: root.availableWidth - 56
        topPadding: 12
        bottomPadding: 28
        spacing: 24

        Rectangle {
            objectName: "pageHold"
            visible: page.held
            width: parent.width
            height: 52
            radius: 12
            color: Qt.rgba(Island.tint.info.r, Island.tint.info.g, Island.tint.info.b, 0.10)
            border.color: Qt.rgba(Island.tint.info.r, Island.tint.info.g, Island.tint.info.b, 0.30)
            Text {
                x: 14; anchors.verticalCenter: parent.verticalCenter
                text: "Monitors are paused. The Mac is asleep or locked, so monitors wait and resume on their own."
                textFormat: Text.PlainText; font.pixelSize: 12; color: Island.ink.primary
            }
        }

        Rectangle {
            objectName: "errorBanner"
            visible: page.errorBanner !== ""
            width: parent.width
            height: errorRow.implicitHeight + 24
            radius: 12
            color: Qt.rgba(Island.tint.error.r, Island.tint.error.g, Island.tint.error.b, 0.10)
            border.color: Qt.rgba(Island.tint.error.r, Island.tint.error.g, Island.tint.error.b, 0.30)
            Row {
                id: errorRow
                x: 14; y: 12
                width: parent.width - 28
                spacing: 10
                KitSymbol { name: "exclamationmark.triangle.fill"; size: 12; color: Island.tint.error }
                TextEdit {
                    objectName: "errorText"
                    width: parent.width - 22
                    text: page.errorBanner
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 12
                    color: Island.ink.primary
                }
            }
        }

        Row {
            visible: page.connectorName !== ""
            spacing: 8
            Text { text: "Connector"; font.pixelSize: 12; color: Island.ink.secondary; anchors.verticalCenter: parent.verticalCenter }
            // The provider's mark, the connector's name and a chevron, as one link.
            Rectangle {
                id: connectorLink
                objectName: "connectorLink"
                readonly property string text: page.connectorName
                implicitWidth: linkRow.implicitWidth + 16
                implicitHeight: linkRow.implicitHeight + 8
                anchors.verticalCenter: parent.verticalCenter
                radius: 6
                color: linkHover.hovered ? Island.fill.hover : "transparent"
                opacity: linkTap.pressed ? 0.6 : 1
                Accessible.role: Accessible.Link
                Accessible.name: page.connectorName
                Row {
                    id: linkRow
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 5
                    ProviderMark {
                        objectName: "connectorMark"
                        provider: page.connectorProvider
                        name: page.connectorProvider
                        size: 16
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: page.connectorName
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Kit.accent
                        maximumLineCount: 1
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    KitSymbol { name: "chevron.right"; size: 9; semibold: true; color: Kit.accent; anchors.verticalCenter: parent.verticalCenter }
                }
                HoverHandler { id: linkHover }
                TapHandler { id: linkTap; onTapped: page.openConnector() }
                ToolTipText { shown: linkHover.hovered; text: "Open this connector to change its settings or token" }
            }
        }

        Row {
            width: parent.width
            spacing: 12
            Repeater {
                model: page.tiles
                delegate: MetricTile {
                    required property var modelData
                    objectName: "tile:" + modelData.label
                    width: (pieces.width - 36) / 4
                    label: modelData.label
                    value: modelData.value
                    detail: modelData.detail
                    tint: modelData.tint === "primary" ? Island.ink.primary : Island.tint[modelData.tint]
                }
            }
        }

        IslandSection {
            width: parent.width
            title: "Matching rows over time"
            subtitle: "Every check since Quenlark opened. Yellow points are checks where rows entered."
            // The history chart of the dashboards, padded 16 on every side.
            Item {
                width: parent.width
                height: (chart.item ? chart.item.implicitHeight : 88) + 32
                Loader {
                    id: chart
                    objectName: "historyChartLoader"
                    x: 16; y: 16
                    width: parent.width - 32
                    source: "qrc:/qt/qml/Quenlark/Dashboards/HistoryChart.qml"
                    onLoaded: item.points = Qt.binding(() => page.history)
                }
            }
        }

        IslandSection {
            visible: page.alerts.length > 0
            width: parent.width
            title: "Alerts"
            subtitle: page.alertsSubtitle
            Column {
                width: parent.width
                Repeater {
                    model: page.alerts
                    delegate: Column {
                        id: alertEntry
                        required property var modelData
                        required property int index
                        width: parent.width
                        IslandDivider { visible: alertEntry.index > 0; width: parent.width; leading: 14 }
                        IslandRow {
                            width: parent.width
                            title: alertEntry.modelData.title
                            subtitle: alertEntry.modelData.detected
                            tappable: true
                            trailing: Component {
                                StatusCapsule { tint: Island.tint[alertEntry.modelData.tint]; text: alertEntry.modelData.status; showsDot: true }
                            }
                            onActivated: page.openAlert(alertEntry.modelData.id)
                        }
                    }
                }
            }
        }

        IslandSection {
            id: rowsSection
            objectName: "rowsSection"
            width: parent.width
            title: "Rows"
            subtitle: page.rowsSubtitle
            accessory: Component {
                Row {
                    visible: page.rowsLoaded
                    spacing: 8
                    // What Copy CSV or Export did, for a moment, beside the filter.
                    Row {
                        id: confirmation
                        visible: opacity > 0
                        opacity: page.exported !== "" ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: page.exported !== "" ? 150 : 300; easing.type: Easing.OutQuad } }
                        spacing: 5
                        anchors.verticalCenter: parent.verticalCenter
                        property string shown
                        Connections {
                            target: page
                            function onExportedChanged() { if (page.exported !== "") confirmation.shown = page.exported }
                        }
                        KitSymbol {
                            name: confirmation.shown.startsWith("Could not") ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                            size: 11
                            color: confirmation.shown.startsWith("Could not") ? Island.tint.error : Island.tint.ok
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            objectName: "exported"
                            text: confirmation.shown
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: Island.ink.secondary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    SearchField {
                        objectName: "rowsFilter"
                        width: 180
                        placeholder: "Filter rows"
                        text: page.filter
                        onTextChanged: page.filter = text
                    }
                    SettingsButton { objectName: "copyCSV"; symbol: "doc.on.doc"; text: "Copy CSV"; onClicked: page.copyCSV() }
                    SettingsButton { objectName: "exportCSV"; symbol: "square.and.arrow.up"; text: "Export\u2026"; onClicked: if (!page.chooseExport()) saveDialog.open() }
                }
            }
            Item {
                width: parent.width
                height: page.rowsLoaded ? table.implicitHeight : (page.loadError !== "" ? 80 : 120)
                RowsTable {
                    id: table
                    objectName: "rowsTable"
                    visible: page.rowsLoaded
                    width: parent.width
                    model: page.table
                    fillsHeight: false
                }
                Text {
                    objectName: "noRows"
                    visible: !page.rowsLoaded && page.loadError !== ""
                    anchors.centerIn: parent
                    text: "No rows to show."
                    font.pixelSize: 12
                    color: Island.ink.secondary
                }
                Row {
                    objectName: "runningQuery"
                    visible: !page.rowsLoaded && page.loadError === ""
                    anchors.centerIn: parent
                    spacing: 8
                    BusyIndicator { width: 16; height: 16; running: parent.visible; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Running the query\u2026"; font.pixelSize: 12; color: Island.ink.secondary; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }

        IslandSection {
            objectName: "itemsSection"
            visible: page.items.length > 0
            width: parent.width
            title: "Items"
            subtitle: "Click one to read it from its service."
            Column {
                width: parent.width
                Repeater {
                    model: page.items
                    delegate: Column {
                        id: itemEntry
                        required property var modelData
                        required property int index
                        readonly property bool selected: page.selectedItem === modelData.key
                        width: parent.width
                        IslandDivider { visible: itemEntry.index > 0; width: parent.width; leading: 14 }
                        IslandRow {
                            objectName: "item:" + itemEntry.index
                            width: parent.width
                            title: itemEntry.modelData.title
                            tappable: true
                            onActivated: page.selectItem(itemEntry.modelData.key)
                        }
                        Column {
                            objectName: "itemDetail"
                            visible: itemEntry.selected && page.detailState !== ""
                            x: 14
                            width: parent.width - 28
                            bottomPadding: 12
                            spacing: 6
                            Row {
                                objectName: "detailLoading"
                                visible: page.detailState === "loading"
                                spacing: 8
                                BusyIndicator { width: 16; height: 16; running: parent.visible }
                                Text { text: "Loading the details\u2026"; font.pixelSize: 12; color: Island.ink.secondary; anchors.verticalCenter: parent.verticalCenter }
                            }
                            Text {
                                objectName: "detailTitle"
                                visible: page.detailState === "loaded"
                                width: parent.width
                                text: page.detailTitle
                                textFormat: Text.PlainText
                                font: Island.font.rowTitle
                                color: Island.ink.primary
                                wrapMode: Text.Wrap
                            }
                            Text {
                                objectName: "detailText"
                                visible: page.detailState === "loaded" || page.detailState === "failed"
                                width: parent.width
                                text: page.detailText
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: page.detailState === "failed" ? Island.tint.error : Island.ink.secondary
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
        }

        IslandSection {
            visible: page.queryText !== ""
            width: parent.width
            Column {
                id: query
                width: parent.width
                property bool shows: false
                IslandRow {
                    objectName: "queryToggle"
                    width: parent.width
                    title: "Query"
                    subtitle: page.lineCount
                    tappable: true
                    unfolded: query.shows
                    leading: Component {
                        SymbolTile { objectName: "queryTile"; symbol: "chevron.left.forwardslash.chevron.right"; color: Island.tint.graphite; size: 24 }
                    }
                    onActivated: query.shows = !query.shows
                }
                IslandDivider { visible: query.shows; width: parent.width; leading: 0 }
                Item {
                    visible: opacity > 0
                    opacity: query.shows ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: Island.motion.quickDuration } }
                    width: parent.width
                    height: query.shows ? queryCode.height + 8 : 0
                    CodeBlock {
                        id: queryCode
                        x: 4; y: 4
                        width: parent.width - 8
                        text: page.queryText
                    }
                }
            }
        }
    }

    // Where the rows go: a path, the home folder's Downloads by default.
    Popup {
        id: saveDialog
        objectName: "exportDialog"
        parent: Overlay.overlay
        modal: true
        x: (parent.width - width) / 2
        y: (parent.height - height) / 3
        width: 420
        padding: 20
        onOpened: { pathField.text = page.suggestedPath(); pathField.forceActiveFocus() }
        background: Rectangle { radius: 12; color: Qt.rgba(0.12, 0.12, 0.13, 1); border.color: Island.fill.windowEdge }
        contentItem: Column {
            spacing: 12
            Text { text: "Export the shown rows as CSV"; font.pixelSize: 14; font.weight: Font.DemiBold; color: Island.ink.primary }
            SettingsTextField { id: pathField; objectName: "exportPath"; width: parent.width; monospaced: true; placeholder: "File" }
            Row {
                anchors.right: parent.right
                spacing: 8
                SettingsButton { text: "Cancel"; onClicked: saveDialog.close() }
                SettingsButton {
                    objectName: "exportSave"
                    kind: "prominent"
                    text: "Save"
                    onClicked: { page.exportCSV(pathField.text); saveDialog.close() }
                }
            }
        }
    }
}
