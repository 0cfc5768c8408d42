import QtQuick
import Quenlark.Settings

// The dbt Cloud jobs a monitor looks at: picked by name from the
// connector's list (searched as the user types) or pasted as IDs.
LabeledField {
    id: root
    property MonitorEditorModel model
    property var jobs: []
    signal edited(var jobs)
    label: "Jobs"
    hint: "Pick by name, or paste an ID. None is every job you can see."
    EditorChoiceTokens {
        objectName: "jobs"
        width: root.width
        model: root.model
        list: "jobs"
        searches: true
        placeholder: "All jobs"
        symbol: "gearshape.2"
        values: root.jobs
        onEdited: (list) => root.edited(list)
    }
}
