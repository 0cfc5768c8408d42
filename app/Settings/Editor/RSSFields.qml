import QtQuick
import QtQml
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
                onClicked: examples.openBelow(startButton)
            }
            KitMenu {
                id: examples
                objectName: "examples"
                Instantiator {
                    model: HostedFieldMenus.exampleFeeds()
                    delegate: KitMenuItem {
                        required property var modelData
                        objectName: "example:" + modelData.feed
                        text: modelData.title
                        onTriggered: root.startFrom(modelData.feed)
                    }
                    onObjectAdded: (index, object) => examples.insertItem(index, object)
                    onObjectRemoved: (index, object) => examples.removeItem(object)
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
