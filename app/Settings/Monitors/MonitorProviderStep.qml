import QtQuick
import QtQuick.Controls
import Quenlark.Settings
import Quenlark.Theme

// The first creation step: the services of this build to watch, yours
// first and then by category, narrowed by a search. A service you have a
// connector of opens its kinds; another opens the form that adds one.
ScrollView {
    id: root
    property MonitorsPaneModel paneModel
    contentWidth: availableWidth
    clip: true
    MonitorGalleryModel { id: gallery; objectName: "gallery"; pane: root.paneModel; search: search.text }

    Column {
        x: 28
        width: root.availableWidth - 56
        topPadding: 14
        bottomPadding: 28
        spacing: 24
        SearchField {
            id: search
            objectName: "providerSearch"
            width: Math.min(parent.width, 420)
            placeholder: "Search providers and monitor types"
        }
        Text {
            visible: gallery.providerGroups.length === 0
            text: "No provider matches \u201C" + search.text + "\u201D."
            textFormat: Text.PlainText
            font: Island.font.sectionSubtitle
            color: Island.ink.secondary
        }
        Repeater {
            model: gallery.providerGroups
            delegate: IslandSection {
                id: section
                required property var modelData
                width: parent.width
                title: modelData.title
                grouped: false
                Grid {
                    id: cards
                    width: parent.width
                    columns: Math.max(1, Math.floor((width + 12) / (260 + 12)))
                    spacing: 12
                    Repeater {
                        model: section.modelData.entries
                        delegate: MonitorChooserCard {
                            required property var modelData
                            objectName: "provider:" + modelData.id
                            width: (cards.width - (cards.columns - 1) * 12) / cards.columns
                            title: modelData.name
                            detail: modelData.kinds
                            badge: modelData.name
                            provider: modelData.id
                            note: modelData.note
                            enabledCard: modelData.enabled
                            onChosen: root.paneModel.chooseProvider(modelData.id)
                        }
                    }
                }
            }
        }
    }
}
