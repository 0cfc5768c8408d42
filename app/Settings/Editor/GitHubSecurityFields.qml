import QtQuick
import Quenlark.Settings

// Open security alerts of repositories or whole organizations.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    LabeledField {
        label: "Repositories and organizations"
        hint: "owner/name for a repository, a name alone for a whole organization."
        width: root.width
        GitHubRepositoryTokens {
            objectName: "targets"
            width: parent.width
            model: root.model
            placeholder: "acme/api or acme"
            symbolFor: function(token) { return (root.form.repositories || []).indexOf(token) >= 0 ? "folder" : "person.crop.circle" }
            values: root.form.targets || []
            onEdited: (list) => root.model.setFormValue("targets", list)
        }
    }
    Row {
        spacing: 24
        LabeledField {
            label: "Tools"
            hint: "Secret scanning needs admin access."
            width: tools.implicitWidth
            SetChips {
                id: tools
                width: 420
                values: ["dependabot", "code-scanning", "secret-scanning"]
                selection: root.form.tools || []
                keepsOne: true
                onEdited: (set) => root.model.setFormValue("tools", set)
            }
        }
        LabeledField {
            label: "Severity"
            hint: "None picked is every severity."
            width: Math.max(200, root.width - 444)
            SetChips {
                width: parent.width
                values: ["critical", "high", "medium", "low"]
                selection: root.form.severities || []
                onEdited: (set) => root.model.setFormValue("severities", set)
            }
        }
    }
}
