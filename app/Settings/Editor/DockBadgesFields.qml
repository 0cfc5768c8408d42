import QtQuick
import Quenlark.Settings

// Dock badges: which apps, and for the threshold kind the count to pass.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property bool threshold: model ? model.kindId === "dockbadges.threshold" : false
    spacing: 16
    onModelChanged: if (root.model) root.model.writeBackForm()
    LabeledField {
        label: "Apps"
        hint: "None picked is every app in the Dock. An app shows a badge only while it is in the Dock."
        width: root.width
        EditorChoiceTokens {
            objectName: "apps"
            width: parent.width
            model: root.model
            list: "apps"
            placeholder: "Every app"
            symbol: "app.badge"
            values: root.form.apps || []
            onEdited: (list) => root.model.setFormValue("apps", list)
        }
    }
    LabeledField {
        visible: root.threshold
        label: "More than"
        hint: "The count a badge must pass; 0 alerts on any badge."
        width: 360
        SettingsNumberField {
            objectName: "aboveField"
            width: 160
            placeholder: "0"
            value: root.form.above || 0
            onEdited: (value) => root.model.setFormValue("above", value)
        }
    }
}
