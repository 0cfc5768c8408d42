import QtQuick
import Quenlark.Settings

// Incidents assigned to you.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    PagerDutyAbilities { id: abilities; editor: root.model }
    onModelChanged: if (root.model) root.model.writeBackForm()
    LabeledField {
        label: "Services"
        hint: "None picked is every service."
        width: root.width
        EditorChoiceTokens {
            objectName: "services"
            width: parent.width
            model: root.model
            list: "services"
            searches: true
            placeholder: "Any service"
            values: root.form.services || []
            onEdited: (list) => root.model.setFormValue("services", list)
        }
    }
    Row {
        spacing: 24
        LabeledField {
            label: "Status"
            width: 240
            SetChips {
                width: parent.width
                objectName: "statusChips"
                values: ["triggered", "acknowledged"]
                keepsOne: true
                selection: root.form.statuses || []
                onEdited: (list) => root.model.setFormValue("statuses", list)
            }
        }
        PagerDutyUrgencyMenu {
            visible: abilities.offers("urgencies")
            urgency: root.form.urgency || ""
            onEdited: (value) => root.model.setFormValue("urgency", value)
        }
    }
}
