import QtQuick
import Quenlark.Settings

// Domains that are misconfigured or unverified, and certificates that expire.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property bool watchesCertificates: form.certDays !== undefined && form.certDays !== null
    spacing: 16
    VercelPlaceFields {
        width: root.width
        model: root.model
        team: root.form.team || ""
        projects: root.form.projects || []
        projectsOptional: false
    }
    LabeledField {
        label: "Problems"
        width: root.width
        SetChips {
            objectName: "problems"
            width: parent.width
            values: HostedFieldMenus.vercelProblems()
            keepsOne: true
            selection: root.form.problems || []
            onEdited: (list) => root.model.setFormValue("problems", list)
        }
    }
    Row {
        spacing: 12
        SwitchRow {
            objectName: "certificatesSwitch"
            width: root.width - (daysMenu.visible ? 122 : 0)
            anchors.verticalCenter: parent.verticalCenter
            title: "Certificates expiring"
            detail: "A certificate of one of the domains expires within the days given."
            isOn: root.watchesCertificates
            toggle.onToggled: root.model.setFormValue("certDays", toggle.checked ? 14 : null)
        }
        FieldMenu {
            id: daysMenu
            objectName: "certificateDays"
            visible: root.watchesCertificates
            width: 110
            anchors.verticalCenter: parent.verticalCenter
            options: HostedFieldMenus.vercelCertificateDays(root.watchesCertificates ? root.form.certDays : 14)
            selection: root.form.certDays
            onPicked: (value) => root.model.setFormValue("certDays", value)
        }
    }
}
