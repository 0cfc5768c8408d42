import QtQuick
import QtQuick.Controls
import Quenlark.Settings
import Quenlark.Theme

// The second creation step: a kind of the chosen service to start from
// scratch, or one of its examples to start from a query already written.
ScrollView {
    id: root
    property MonitorsPaneModel paneModel
    contentWidth: availableWidth
    clip: true
    MonitorGalleryModel { id: gallery; objectName: "gallery"; pane: root.paneModel }

    Column {
        x: 28
        width: root.availableWidth - 56
        topPadding: 14
        bottomPadding: 28
        spacing: 24
        IslandSection {
            width: parent.width
            title: "Start from scratch"
            grouped: false
            Grid {
                id: kindCards
                width: parent.width
                columns: Math.max(1, Math.floor((width + 12) / (260 + 12)))
                spacing: 12
                Repeater {
                    model: gallery.kinds
                    delegate: MonitorChooserCard {
                        required property var modelData
                        objectName: "kind:" + modelData.id
                        width: (kindCards.width - (kindCards.columns - 1) * 12) / kindCards.columns
                        title: modelData.title
                        detail: modelData.subtitle
                        symbol: modelData.symbol
                        onChosen: root.paneModel.begin(modelData.id, "")
                    }
                }
            }
        }
        IslandSection {
            width: parent.width
            visible: gallery.examples.length > 0
            title: "Or start from an example"
            subtitle: "A query already written, to adjust before saving."
            Column {
                width: parent.width
                Repeater {
                    model: gallery.examples
                    delegate: Column {
                        id: exampleEntry
                        required property var modelData
                        required property int index
                        width: parent.width
                        IslandDivider { visible: exampleEntry.index > 0; width: parent.width; leading: 50 }
                        IslandRow {
                            objectName: "example:" + exampleEntry.modelData.id
                            width: parent.width
                            title: exampleEntry.modelData.title
                            subtitle: exampleEntry.modelData.subtitle
                            monospacedSubtitle: true
                            tappable: true
                            leading: Component { MonitorSymbolTile { symbol: exampleEntry.modelData.symbol; color: Island.tint.graphite; size: 24 } }
                            trailing: Component {
                                Text { text: exampleEntry.modelData.kindTitle; textFormat: Text.PlainText; font: Island.font.caption; color: Island.ink.tertiary }
                            }
                            onActivated: root.paneModel.begin(exampleEntry.modelData.kind, exampleEntry.modelData.id)
                        }
                    }
                }
            }
        }
    }
}
