import QtQuick
import Quenlark.Settings

// Merge requests, review requests and issues: whose, which state, where,
// which labels, and whether drafts count.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property string kind: model ? model.kindId : ""
    readonly property bool reviews: kind === "gitlab.review-requests"
    readonly property real half: (width - 12) / 2
    spacing: 16
    // Review requests always ask for the reviews scope; a new monitor takes
    // that wording at once.
    onModelChanged: if (root.model && root.model.kindId === "gitlab.review-requests") root.model.writeBackForm()
    Row {
        visible: !root.reviews
        height: visible ? implicitHeight : 0
        spacing: 12
        LabeledField {
            label: "Whose"
            width: root.half
            FieldMenu {
                objectName: "whoseMenu"
                width: parent.width
                options: HostedFieldMenus.gitLabWhose(root.kind)
                selection: root.form.scope || ""
                onPicked: (value) => root.model.setFormValue("scope", value)
            }
        }
        LabeledField {
            label: "State"
            width: root.half
            FieldMenu {
                objectName: "stateMenu"
                width: parent.width
                options: HostedFieldMenus.gitLabStates(root.kind)
                selection: root.form.state || ""
                onPicked: (value) => root.model.setFormValue("state", value)
            }
        }
    }
    GitLabProjectsField {
        width: root.width
        hint: "group/name. None is every project you can see."
        projects: root.form.projects || []
        onEdited: (list) => root.model.setFormValue("projects", list)
    }
    LabeledField {
        label: "Labels"
        hint: "All of them must be set. Return adds one."
        width: root.width
        EditorTokenField {
            objectName: "labels"
            width: parent.width
            placeholder: "bug"
            symbolFor: function(token) { return "tag" }
            values: root.form.labels || []
            onEdited: (list) => root.model.setFormValue("labels", list)
        }
    }
    SwitchRow {
        objectName: "draftsSwitch"
        visible: root.kind !== "gitlab.issues"
        width: root.width
        title: "Leave drafts out"
        detail: "Merge requests marked as drafts do not count."
        isOn: root.form.excludesDrafts === true
        toggle.onToggled: root.model.setFormValue("excludesDrafts", toggle.checked)
    }
}
