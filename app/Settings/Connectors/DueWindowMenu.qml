import QtQuick
import Quenlark.Settings

// "Due": a menu of due windows in days, the current value among them.
LabeledField {
    id: root
    property int days: 0
    signal edited(int days)
    label: "Due"
    hint: "Overdue tasks always count."
    FieldMenu {
        width: 190
        options: EditorMenus.dueWindowOptions(root.days)
        selection: root.days
        onPicked: (value) => root.edited(value)
    }
}
