import QtQuick
import Quenlark.Settings

// Open comments on chosen Notion pages.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    LabeledField {
        label: "Pages"
        hint: "Up to " + (root.form.maxPages || 10) + ". Search by title, or paste the ID ending a page's link."
        width: root.width
        EditorChoiceTokens {
            objectName: "pages"
            width: parent.width
            model: root.model
            list: "pages"
            searches: true
            placeholder: "Search pages"
            symbol: "doc.text"
            values: root.form.pages || []
            onEdited: (list) => root.model.setFormValue("pages", list)
        }
    }
    SwitchRow {
        objectName: "othersOnly"
        width: root.width
        title: "Not by me"
        detail: "Leave out your own comments."
        isOn: root.form.othersOnly === true
        toggle.onToggled: root.model.setFormValue("othersOnly", toggle.checked)
    }
}
