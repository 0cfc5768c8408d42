import QtQuick
import Quenlark.Settings

// A ClickHouse health monitor: its threshold in the kind's own unit and, for
// the two kinds that read queries, an optional cluster.
Row {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 24
    LabeledField {
        label: root.form.label || ""
        width: 190
        FieldMenu {
            objectName: "thresholdMenu"
            width: parent.width
            options: root.form.options || []
            selection: root.form.current || ""
            onPicked: (value) => root.model.setFormValues({ key: root.form.thresholdKey, value: value })
        }
    }
    LabeledField {
        visible: root.form.takesCluster === true
        label: "Cluster"
        hint: "Optional: every replica's log. ClickHouse Cloud: default."
        width: 220
        EditorTextField {
            objectName: "clusterField"
            width: parent.width
            monospaced: true
            placeholder: "This server only"
            value: root.form.cluster || ""
            onEdited: (text) => root.model.setFormValue("cluster", text)
        }
    }
}
