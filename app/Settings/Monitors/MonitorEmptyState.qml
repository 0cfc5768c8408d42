import QtQuick
import QtQuick.Controls
import Quenlark.Settings
import Quenlark.Theme

// No monitor yet: what a monitor is, New Monitor, and the featured
// examples as template cards that open the editor on them directly.
ScrollView {
    id: root
    property MonitorsPaneModel paneModel
    contentWidth: availableWidth
    clip: true
    MonitorGalleryModel { id: gallery; objectName: "gallery"; pane: root.paneModel }

    Column {
        x: 28
        width: root.availableWidth - 56
        topPadding: 40
        bottomPadding: 28
        spacing: 40

        // The same offer the Connectors pane makes for the saved connectors.
        RecommendedMonitorsBanner {
            objectName: "recommendedOffer"
            width: parent.width
            offer: root.paneModel ? root.paneModel.offer : null
        }

        EmptyStateView {
            objectName: "noMonitors"
            width: parent.width
            symbol: "waveform.path.ecg"
            tint: Island.tint.orange
            title: "No monitors yet"
            message: "A monitor checks a tool of your work stack on a schedule, and opens the island when something new matches."
            SettingsButton {
                objectName: "newMonitorButton"
                kind: "prominent"
                size: "large"
                symbol: "plus"
                text: "New Monitor"
                onClicked: root.paneModel.newMonitor()
            }
        }

        IslandSection {
            width: parent.width
            title: "Or start from a template"
            grouped: false
            accessory: Component {
                SettingsButton { objectName: "seeAll"; size: "small"; text: "See All"; onClicked: root.paneModel.newMonitor() }
            }
            Grid {
                id: cards
                width: parent.width
                columns: Math.max(1, Math.floor((width + 12) / (260 + 12)))
                spacing: 12
                Repeater {
                    model: gallery.templates
                    delegate: MonitorChooserCard {
                        required property var modelData
                        objectName: "template:" + modelData.id
                        width: (cards.width - (cards.columns - 1) * 12) / cards.columns
                        title: modelData.title
                        detail: modelData.kindTitle
                        badge: modelData.providerName
                        provider: modelData.kind.split(".")[0]
                        onChosen: root.paneModel.begin(modelData.kind, modelData.id)
                    }
                }
            }
        }
    }
}
