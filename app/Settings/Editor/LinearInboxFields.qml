import QtQuick
import Quenlark.Settings

// The notification categories of Linear's inbox.
LabeledField {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    label: "Categories"
    hint: "None picked is every category."
    SetChips {
        objectName: "categories"
        width: root.width
        values: (root.form.categoryOptions || []).map(o => o.value)
        title: (value) => {
            const options = root.form.categoryOptions || []
            for (let i = 0; i < options.length; ++i)
                if (options[i].value === value)
                    return options[i].label
            return value
        }
        selection: root.form.categories || []
        onEdited: (list) => root.model.setFormValue("categories", list)
    }
}
