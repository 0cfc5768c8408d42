import QtQuick
import QtQuick.Controls
import Quenlark.Settings
import Quenlark.Theme

// Every alert by day, newest first, narrowed by a filter and the header's
// search; a click on a row opens the alert's page.
Item {
    id: root
    property AlertsPaneModel paneModel
    AlertListModel { id: listModel; objectName: "alertList"; pane: root.paneModel }

    EmptyStateView {
        objectName: "noAlerts"
        visible: !listModel.hasAlerts
        anchors.fill: parent
        anchors.bottomMargin: 60
        symbol: "bell.fill"
        tint: Island.tint.red
        title: "No alerts yet"
        message: "A monitor raises an alert each time it finds rows, and every alert stays here to work through."
    }

    ScopeBar {
        id: filters
        objectName: "alertFilters"
        visible: listModel.hasAlerts
        x: 28; y: 12
        showsCounts: true
        selection: listModel.filter
        options: listModel.filters.map(f => ({ id: f.id, title: f.title, dot: f.dot === "" ? undefined : Island.tint[f.dot], count: f.count }))
        onSelected: id => listModel.filter = id
    }

    ScrollView {
        id: scroller
        objectName: "alertScroll"
        visible: listModel.hasAlerts
        anchors.top: filters.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: availableWidth
        clip: true

        Column {
            x: 28
            width: scroller.availableWidth - 56
            spacing: 24
            bottomPadding: 28

            Text {
                objectName: "nothingShown"
                visible: listModel.days.length === 0
                width: parent.width
                height: 120
                text: listModel.nothingShown
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Island.ink.secondary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            Repeater {
                model: listModel.days
                IslandSection {
                    required property var modelData
                    width: parent.width
                    title: modelData.title
                    accessory: Component {
                        Text {
                            text: modelData.count
                            textFormat: Text.PlainText
                            font: Island.font.caption
                            color: Island.ink.tertiary
                        }
                    }
                    Repeater {
                        model: modelData.rows
                        Column {
                            required property var modelData
                            required property int index
                            width: parent.width
                            IslandDivider { visible: index > 0; leading: 56; width: parent.width }
                            AlertRow {
                                width: parent.width
                                row: modelData
                                list: listModel
                            }
                        }
                    }
                }
            }
        }
    }
}
