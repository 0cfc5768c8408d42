import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings
import Quenlark.Theme
import Quenlark.Dashboards

// The Dashboards section of the settings window: the filter bar, then the
// notes, the headline tiles and the cards of charts and lists, all drawn from
// the one dashboard the model publishes. The charts are small painted items:
// bars, a step line and a grid of cells, in the settings window's own inks,
// with hover readouts the model words.
Item {
    id: root
    objectName: "dashboardsPane"
    property QtObject paneModel
    property DashboardsModel model: DashboardsModel { center: DashboardViews.center }
    readonly property var view: model.view
    readonly property bool ready: model.ready

    function open(id) {
        if (root.paneModel && root.paneModel.openMonitor)
            root.paneModel.openMonitor(id)
    }

    Loader {
        objectName: "emptyState"
        active: root.ready && !root.view.hasMonitors
        anchors.horizontalCenter: parent.horizontalCenter
        y: 90
        sourceComponent: EmptyStateView {
            symbol: "chart.bar.fill"
            tint: Island.tint.blue
            title: "Nothing to chart yet"
            message: "Dashboards fill in as monitors run: alerts raised, how fast they are handled, and how reliably checks answer."
            SettingsButton {
                objectName: "newMonitor"
                text: "New Monitor"
                symbol: "plus"
                kind: "prominent"
                onClicked: root.model.openNewMonitor(root.paneModel)
            }
        }
    }

    Item {
        id: bar
        objectName: "filterBar"
        visible: root.ready && root.view.hasMonitors
        x: 28; y: 6
        width: parent.width - 56
        height: 32
        // The settings kit's controls are drawn for a dark window; on a
        // light one they sit on a dark strip of their own.
        Rectangle {
            visible: !DashboardInk.dark
            x: -6; y: -3
            width: filters.width + 12
            height: parent.height + 6
            radius: 10
            color: "#26262A"
        }
        Row {
            id: filters
            spacing: 8
            anchors.verticalCenter: parent.verticalCenter
            ScopeBar {
                objectName: "periodPicker"
                width: 168
                options: [{ id: "24h", title: "24h", count: -1 }, { id: "7d", title: "7d", count: -1 }, { id: "30d", title: "30d", count: -1 }]
                selection: root.model.period
                onSelected: id => root.model.period = id
                Accessible.name: "Period"
                HoverHandler { id: periodHover }
                ToolTipText { shown: periodHover.hovered; text: "The window every figure below counts over" }
            }
            FieldMenu {
                objectName: "providerMenu"
                width: 164
                options: root.model.providerOptions
                selection: root.model.filterProvider
                onPicked: value => root.model.chooseProvider(value)
            }
            FieldMenu {
                objectName: "connectorMenu"
                width: 184
                options: root.model.connectorOptions
                selection: {
                    const options = root.model.connectorOptions
                    for (let i = 0; i < options.length; ++i)
                        if (options[i].selected)
                            return options[i].value
                    return -1
                }
                onPicked: value => root.model.chooseConnector(value)
            }
        }
        Text {
            objectName: "comparison"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: root.view.comparison || ""
            textFormat: Text.PlainText
            font.pointSize: 8.625
            color: DashboardInk.tertiary
            HoverHandler { id: comparisonHover }
            ToolTipText { shown: comparisonHover.hovered; text: root.view.comparisonHelp || "" }
        }
    }

    Flickable {
        id: scroll
        objectName: "dashboardScroll"
        visible: root.ready && root.view.hasMonitors
        anchors.top: bar.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: content.height + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        opacity: root.model.isUpdating ? 0.55 : 1
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
        C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }

        Column {
            id: content
            x: 28
            width: scroll.width - 56
            spacing: 12

            Column {
                objectName: "notes"
                width: parent.width
                spacing: 4
                visible: (root.view.notes || []).length > 0
                Repeater {
                    model: root.view.notes || []
                    Row {
                        required property var modelData
                        spacing: 8
                        KitSymbol { name: "info"; size: 11; color: DashboardInk.tertiary }
                        Text { width: content.width - 20; text: modelData; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pointSize: 8.625; color: DashboardInk.secondary }
                    }
                }
            }

            Grid {
                objectName: "tiles"
                width: parent.width
                columns: 3
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: root.view.tiles || []
                    KPITile {
                        required property var modelData
                        width: (content.width - 24) / 3
                        tile: modelData
                    }
                }
            }

            ChartCard {
                objectName: "timelineCard"
                width: parent.width
                title: "Alerts over time"
                subtitle: root.view.timeline ? root.view.timeline.subtitle : ""
                legend: root.view.timeline ? root.view.timeline.legend : []
                table: root.view.timeline ? root.view.timeline.table : null
                TimelineChart {
                    width: parent.width
                    visible: root.view.raised !== 0
                    height: visible ? implicitHeight : 0
                    model: root.model
                    chart: root.view.timeline || ({})
                }
                ChartEmpty {
                    width: parent.width
                    visible: root.view.raised === 0
                    height: visible ? implicitHeight : 0
                    symbol: "bell"
                    text: root.view.noAlertsText || ""
                    minimumHeight: 206
                }
            }

            Row {
                width: parent.width
                spacing: 12
                ChartCard {
                    objectName: "backlogCard"
                    width: (parent.width - 12) / 2
                    height: Math.max(implicitHeight, responseCard.implicitHeight)
                    title: "Open alerts"
                    subtitle: "New or acknowledged at each moment."
                    table: root.view.backlog ? root.view.backlog.table : null
                    BacklogChart { width: parent.width; model: root.model; chart: root.view.backlog || ({}) }
                }
                ChartCard {
                    id: responseCard
                    objectName: "responseCard"
                    width: (parent.width - 12) / 2
                    title: "Response times"
                    subtitle: root.view.responses ? root.view.responses.subtitle : ""
                    legend: root.view.responses && root.view.responses.shown ? root.view.responses.legend : []
                    table: root.view.responses ? root.view.responses.table : null
                    ResponseTimesChart {
                        width: parent.width
                        visible: !!root.view.responses && root.view.responses.shown
                        height: visible ? implicitHeight : 0
                        model: root.model
                        chart: root.view.responses || ({})
                    }
                    ChartEmpty {
                        width: parent.width
                        visible: !!root.view.responses && !root.view.responses.shown
                        height: visible ? implicitHeight : 0
                        symbol: "arrow.clockwise"
                        text: root.view.responses ? root.view.responses.emptyText : ""
                        minimumHeight: 176
                    }
                }
            }

            Row {
                width: parent.width
                spacing: 12
                ChartCard {
                    objectName: "noisyCard"
                    width: (parent.width - 12) / 2
                    title: "Noisiest monitors"
                    subtitle: root.view.noisiest ? root.view.noisiest.subtitle : ""
                    table: root.view.noisiest ? root.view.noisiest.table : null
                    bodyHeight: 280
                    NoisyMonitorsList {
                        visible: !!root.view.noisiest && root.view.noisiest.rows.length > 0
                        rows: root.view.noisiest ? root.view.noisiest.rows : []
                        onOpen: id => root.open(id)
                    }
                    ChartEmpty {
                        width: parent.width
                        visible: !root.view.noisiest || root.view.noisiest.rows.length === 0
                        symbol: "bell"
                        text: root.view.noAlertsText || ""
                        minimumHeight: 120
                    }
                }
                ChartCard {
                    objectName: "errorsCard"
                    width: (parent.width - 12) / 2
                    title: "Check errors"
                    subtitle: root.view.checkErrors ? root.view.checkErrors.subtitle : ""
                    table: root.view.checkErrors && root.view.checkErrors.hasTable ? root.view.checkErrors.table : null
                    bodyHeight: 280
                    CheckErrorsList { errors: root.view.checkErrors || ({}) }
                }
            }

            ChartCard {
                objectName: "heatmapCard"
                width: parent.width
                title: "When alerts fire"
                subtitle: root.view.heatmap ? root.view.heatmap.subtitle : ""
                table: root.view.heatmap ? root.view.heatmap.table : null
                AlertHeatmap {
                    width: parent.width
                    visible: !!root.view.heatmap && root.view.heatmap.total !== 0
                    height: visible ? implicitHeight : 0
                    model: root.model
                    heat: root.view.heatmap || ({})
                }
                ChartEmpty {
                    width: parent.width
                    visible: !root.view.heatmap || root.view.heatmap.total === 0
                    height: visible ? implicitHeight : 0
                    symbol: "chart.bar.fill"
                    text: root.view.noAlertsText || ""
                    minimumHeight: 120
                }
            }

            ChartCard {
                objectName: "healthCard"
                width: parent.width
                title: "Monitor health"
                subtitle: root.view.healthSubtitle || ""
                bodyHeight: 380
                MonitorHealthTable {
                    visible: (root.view.health || []).length > 0
                    rows: root.view.health || []
                    onOpen: id => root.open(id)
                }
                ChartEmpty {
                    width: parent.width
                    visible: (root.view.health || []).length === 0
                    symbol: "waveform.path.ecg"
                    text: "No monitors match these filters."
                    minimumHeight: 120
                }
            }
        }
    }
}
