import QtQuick
import Quenlark.Settings

// "Projects": group/name paths typed as tokens.
LabeledField {
    id: root
    property var projects: []
    signal edited(var projects)
    label: "Projects"
    EditorTokenField {
        objectName: "projects"
        width: root.width
        placeholder: "acme/api"
        symbolFor: function(token) { return "folder" }
        values: root.projects
        onEdited: (list) => root.edited(list)
    }
}
