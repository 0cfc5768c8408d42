import QtQuick
import Quenlark.Settings

// The Supabase project's services whose health is watched.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    LabeledField {
        label: "Services"
        hint: "The project's status (paused, restoring, failed) is always watched."
        width: root.width
        SetChips {
            objectName: "services"
            width: parent.width
            values: ServiceMenus.words("supabase.services")
            keepsOne: true
            selection: root.form.services || []
            onEdited: (list) => root.model.setFormValue("services", list)
        }
    }
}
