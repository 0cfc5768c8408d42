import QtQuick
import Quenlark.Settings

// A menu of minutes: the presets with the current value among them.
FieldMenu {
    id: root
    property int minutes: 30
    signal edited(int minutes)
    width: 140
    options: EditorMenus.stuckAfterOptions(minutes)
    selection: minutes
    onPicked: (value) => root.edited(value)
}
