import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings
import Quenlark.Theme

// One feed, and the words an entry must say to count.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    // An example feed replaces the address; the keywords stay.
    function startFrom(feed) {
        root.model.setFormValue("feed", feed)
        feedField.text = feed
    }
    LabeledField {
        label: "Feed"
        hint: "RSS 2.0, RSS 1.0 or Atom. https, or http for localhost."
        width: root.width
        Row {
            width: parent.width
            spacing: 10
            EditorTextField {
                id: feedField
                objectName: "feedField"
                width: parent.width - startButton.width - 10
                anchors.verticalCenter: parent.verticalCenter
                monospaced: true
                placeholder: HostedFieldMenus.feedPlaceholder()
                value: root.form.feed || ""
                onEdited: (text) => root.model.setFormValue("feed", text)
            }
            SettingsButton {
                id: startButton
                objectName: "startFrom"
                text: "Start From"
                symbol: "chevron.down"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: examples.open()
                C.Popup {
                    id: examples
                    objectName: "examples"
                    y: startButton.height + 4
                    x: startButton.width - width
                    width: 300
                    padding: 4
                    background: Rectangle { radius: 8; color: Qt.rgba(0.14, 0.14, 0.15, 1); border.color: Island.fill.windowEdge }
                    contentItem: Column {
                        Repeater {
                            model: HostedFieldMenus.exampleFeeds()
                            Rectangle {
                                required property var modelData
                                objectName: "example:" + modelData.feed
                                width: examples.availableWidth
                                height: 24
                                radius: 5
                                color: exampleHover.hovered ? Kit.accent : "transparent"
                                Text {
                                    x: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    color: Island.ink.primary
                                }
                                HoverHandler { id: exampleHover }
                                TapHandler {
                                    onTapped: { examples.close(); root.startFrom(modelData.feed) }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    LabeledField {
        label: "Keywords"
        hint: "Optional. An entry saying any of them, in its title, text or categories. Return adds one."
        width: root.width
        EditorTokenField {
            objectName: "keywords"
            width: parent.width
            placeholder: "Swift"
            symbolFor: function(token) { return "text.magnifyingglass" }
            values: root.form.keywords || []
            onEdited: (list) => root.model.setFormValue("keywords", list)
        }
    }
}
