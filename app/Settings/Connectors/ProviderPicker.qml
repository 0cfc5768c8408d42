import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings
import Quenlark.Theme

// Choosing a new connector's provider: a search field over the catalogue's
// cards grouped by category. A provider this build lacks is dimmed with
// "Coming soon"; a search that matches nothing offers to request it.
Item {
    id: root
    property ConnectorsPaneModel paneModel
    readonly property var groups: paneModel ? paneModel.pickerGroups(search.text) : []

    Flickable {
        id: scroll
        anchors.fill: parent
        contentHeight: column.implicitHeight + 42
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }
        Column {
            id: column
            x: 28; y: 14
            width: scroll.width - 56
            spacing: 24
            SearchField {
                id: search
                objectName: "providerSearch"
                width: Math.min(360, column.width)
                placeholder: "Search providers"
            }
            Repeater {
                model: root.groups
                delegate: Column {
                    id: group
                    required property var modelData
                    required property int index
                    width: column.width
                    spacing: 10
                    Text {
                        x: 4
                        text: group.modelData.title
                        textFormat: Text.PlainText
                        font: Island.font.sectionTitle
                        color: Island.ink.primary
                    }
                    Grid {
                        id: grid
                        readonly property int count: Math.max(1, Math.floor((column.width + 12) / (260 + 12)))
                        columns: count
                        columnSpacing: 12
                        rowSpacing: 12
                        readonly property real cell: (column.width - 12 * (count - 1)) / count
                        Repeater {
                            model: group.modelData.entries
                            delegate: Item {
                                id: card
                                required property var modelData
                                objectName: "providerCard:" + modelData.id
                                width: grid.cell
                                height: 124
                                opacity: modelData.enabled ? 1 : 0.5
                                property bool hovered: false
                                IslandGroup {
                                    anchors.fill: parent
                                    fill: card.hovered && card.modelData.enabled ? Island.fill.control : Island.fill.group
                                    edge: card.hovered && card.modelData.enabled ? Island.fill.controlEdge : Island.fill.groupEdge
                                }
                                ProviderMark {
                                    x: 16; y: 16
                                    size: 40
                                    provider: card.modelData.id
                                    name: card.modelData.name
                                    tint: card.modelData.color
                                }
                                StatusCapsule {
                                    visible: card.modelData.note !== ""
                                    anchors.right: parent.right
                                    anchors.rightMargin: 16
                                    y: 16
                                    text: card.modelData.note
                                    tint: Island.ink.secondary
                                }
                                KitSymbol {
                                    visible: card.modelData.note === ""
                                    opacity: card.hovered && card.modelData.enabled ? 1 : 0
                                    anchors.right: parent.right
                                    anchors.rightMargin: 16
                                    y: 18
                                    name: "chevron.right"
                                    size: 12
                                    color: Island.ink.secondary
                                }
                                Column {
                                    x: 16; y: 70
                                    width: parent.width - 32
                                    spacing: 3
                                    Text {
                                        width: parent.width
                                        text: card.modelData.name
                                        textFormat: Text.PlainText
                                        font.pixelSize: 15
                                        font.weight: Font.DemiBold
                                        color: Island.ink.primary
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        width: parent.width
                                        height: 2 * 15
                                        text: card.modelData.summary
                                        textFormat: Text.PlainText
                                        font: Island.font.sectionSubtitle
                                        color: Island.ink.secondary
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                    }
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    enabled: card.modelData.enabled
                                    onEntered: card.hovered = true
                                    onExited: card.hovered = false
                                    onClicked: root.paneModel.choose(card.modelData.id)
                                }
                            }
                        }
                        Item {
                            objectName: "requestCard"
                            visible: group.index === root.groups.length - 1
                            width: grid.cell
                            height: 124
                            property bool hovered: false
                            IslandGroup { anchors.fill: parent }
                            Rectangle {
                                x: 16; y: 16; width: 40; height: 40; radius: 10
                                color: Island.fill.control
                                KitSymbol { anchors.centerIn: parent; name: "plus"; size: 17; color: Island.ink.secondary }
                            }
                            Column {
                                x: 16; y: 70
                                width: parent.width - 32
                                spacing: 3
                                Text { text: "Request a connector"; textFormat: Text.PlainText; font.pixelSize: 15; font.weight: Font.DemiBold; color: Island.ink.primary }
                                Text {
                                    width: parent.width
                                    text: "Not here? Tell us which tool to connect next."
                                    textFormat: Text.PlainText
                                    font: Island.font.sectionSubtitle
                                    color: Island.ink.secondary
                                    wrapMode: Text.Wrap
                                }
                            }
                            MouseArea { anchors.fill: parent; onClicked: root.paneModel.requestConnector(search.text) }
                        }
                    }
                }
            }
            Item {
                objectName: "noProviderMatch"
                visible: root.groups.length === 0
                width: column.width
                height: Math.max(120, noMatch.implicitHeight + 40)
                IslandGroup { anchors.fill: parent }
                Column {
                    id: noMatch
                    anchors.centerIn: parent
                    spacing: 8
                    KitSymbol { anchors.horizontalCenter: parent.horizontalCenter; name: "magnifyingglass"; size: 18; color: Island.ink.tertiary }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.paneModel ? root.paneModel.noMatch(search.text) : ""
                        textFormat: Text.PlainText
                        font: Island.font.sectionSubtitle
                        color: Island.ink.secondary
                    }
                    SettingsButton {
                        objectName: "requestProvider"
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: "small"
                        outbound: true
                        text: root.paneModel ? root.paneModel.requestTitle(search.text) : ""
                        onClicked: root.paneModel.requestConnector(search.text)
                    }
                }
            }
        }
    }
}
