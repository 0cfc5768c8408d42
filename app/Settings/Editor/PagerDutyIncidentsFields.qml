import QtQuick
import Quenlark.Settings

// Incidents of services and teams; status changes; long acknowledgements.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property bool staleAcks: model ? model.kindId === "pagerduty.stale-acks" : false
    spacing: 16
    PagerDutyAbilities { id: abilities; editor: root.model }
    SwitchRow {
        objectName: "everyIncident"
        width: root.width
        title: "All incidents"
        detail: "Every incident you can see, instead of the services and teams below."
        isOn: root.form.everyIncident === true
        toggle.onToggled: {
            if (toggle.checked)
                root.model.setFormValues({ everyIncident: true, services: [], teams: [], myTeams: false, pickedTeams: [] })
            else
                root.model.setFormValue("everyIncident", false)
        }
    }
    LabeledField {
        visible: root.form.everyIncident !== true
        label: "Services"
        width: root.width
        EditorChoiceTokens {
            objectName: "services"
            width: parent.width
            model: root.model
            list: "services"
            searches: true
            placeholder: "Pick services"
            values: root.form.services || []
            onEdited: (list) => root.model.setFormValue("services", list)
        }
    }
    LabeledField {
        visible: root.form.everyIncident !== true && abilities.offers("teams")
        label: "Teams"
        width: root.width
        Row {
            width: parent.width
            spacing: 8
            ToggleChip {
                id: mine
                objectName: "myTeams"
                text: "My teams"
                checkable: false
                checked: root.form.myTeams === true
                onClicked: root.model.setFormValue("myTeams", !checked)
            }
            EditorChoiceTokens {
                objectName: "teams"
                width: parent.width - mine.width - 8
                model: root.model
                list: "teams"
                searches: true
                placeholder: "Pick teams"
                values: root.form.pickedTeams || []
                onEdited: (list) => root.model.setFormValue("pickedTeams", list)
            }
        }
    }
    Row {
        spacing: 24
        LabeledField {
            visible: root.staleAcks
            label: "Acknowledged for more than"
            width: 200
            FieldMenu {
                objectName: "olderMenu"
                width: parent.width
                options: FieldFormLists.lengths("pagerduty.older", root.form.older || "", "30m")
                selection: root.form.older || "30m"
                onPicked: (value) => root.model.setFormValue("older", value)
            }
        }
        LabeledField {
            visible: !root.staleAcks
            label: "Status"
            width: 340
            SetChips {
                width: parent.width
                objectName: "statusChips"
                values: ["triggered", "acknowledged", "resolved"]
                keepsOne: true
                selection: root.form.shownStatuses || []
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
