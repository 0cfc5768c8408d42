import QtQuick
import Quenlark.Settings

// The Supabase advisors' lints, by advisor and level.
Row {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 24
    LabeledField {
        label: "Advisors"
        width: 240
        SetChips {
            objectName: "types"
            width: parent.width
            values: ServiceMenus.words("supabase.types")
            keepsOne: true
            selection: root.form.types || []
            onEdited: (list) => root.model.setFormValue("types", list)
        }
    }
    LabeledField {
        label: "Levels"
        width: 240
        SetChips {
            objectName: "levels"
            width: parent.width
            values: ServiceMenus.words("supabase.levels")
            keepsOne: true
            selection: root.form.levels || []
            onEdited: (list) => root.model.setFormValue("levels", list)
        }
    }
}
