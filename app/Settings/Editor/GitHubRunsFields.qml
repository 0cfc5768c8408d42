import QtQuick
import Quenlark.Settings

// Failed workflow runs of repositories.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property var statuses: ["failure", "timed_out", "cancelled", "action_required", "success", "neutral",
                                     "skipped", "stale", "completed", "in_progress", "queued", "requested",
                                     "waiting", "pending"]
    readonly property real cell: (width - 24) / 3
    spacing: 16
    LabeledField {
        label: "Repositories"
        hint: "owner/name. Return adds one."
        width: root.width
        GitHubRepositoryTokens {
            objectName: "repositories"
            width: parent.width
            model: root.model
            placeholder: "acme/api"
            symbolFor: function(token) { return "folder" }
            values: root.form.repositories || []
            onEdited: (list) => root.model.setFormValue("repositories", list)
        }
    }
    Row {
        spacing: 12
        LabeledField {
            label: "Status"
            width: root.cell
            FieldMenu {
                objectName: "statusMenu"
                width: parent.width
                options: root.statuses.map(s => ({ value: s, label: EditorMenus.chipTitle(s) }))
                selection: root.form.status || "failure"
                onPicked: (value) => root.model.setFormValue("status", value)
            }
        }
        LabeledField {
            label: "Branch"
            width: root.cell
            EditorTextField {
                width: parent.width; monospaced: true; placeholder: "Any branch"
                value: root.form.branch || ""
                onEdited: (text) => root.model.setFormValue("branch", text)
            }
        }
        LabeledField {
            label: "Event"
            width: root.cell
            EditorTextField {
                width: parent.width; monospaced: true; placeholder: "Any event, e.g. push"
                value: root.form.event || ""
                onEdited: (text) => root.model.setFormValue("event", text)
            }
        }
    }
    Row {
        spacing: 12
        LabeledField {
            label: "Workflow"
            width: root.cell * 2 + 12
            EditorTextField {
                width: parent.width; monospaced: true; placeholder: "Any workflow, or a file like deploy.yml"
                value: root.form.workflow || ""
                onEdited: (text) => root.model.setFormValue("workflow", text)
            }
        }
        LabeledField {
            label: "Actor"
            width: root.cell
            EditorTextField {
                width: parent.width; monospaced: true; placeholder: "Anyone"
                value: root.form.actor || ""
                onEdited: (text) => root.model.setFormValue("actor", text)
            }
        }
    }
}
