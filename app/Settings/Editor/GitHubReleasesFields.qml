import QtQuick
import Quenlark.Settings

// New releases of repositories.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    LabeledField {
        label: "Repositories"
        hint: "owner/name. Return adds one."
        width: root.width
        GitHubRepositoryTokens {
            objectName: "repositories"
            width: parent.width
            model: root.model
            placeholder: "apple/swift-nio"
            symbolFor: function(token) { return "folder" }
            values: root.form.repositories || []
            onEdited: (list) => root.model.setFormValue("repositories", list)
        }
    }
    SwitchRow {
        width: root.width
        title: "Include pre-releases"
        detail: "Betas and release candidates marked as pre-releases on GitHub."
        isOn: root.form.includesPrereleases !== false
        toggle.onToggled: root.model.setFormValue("includesPrereleases", toggle.checked)
    }
}
