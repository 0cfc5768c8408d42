import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// One toggle chip per option, editing a set of options. With `keepsOne` the
// last chosen option cannot be turned off. `selection` is a list; every
// change is written back at once through `changed`.
Flow {
    id: root
    property var values: []
    property var selection: []
    property bool keepsOne: false
    // A chip's text; by default the option word made readable.
    property var title: (option) => EditorMenus.chipTitle(option)
    signal edited(var selection)
    spacing: 6
    Repeater {
        model: root.values
        delegate: ToggleChip {
            required property var modelData
            readonly property bool chosen: root.selection.indexOf(modelData) >= 0
            objectName: "chip:" + modelData
            text: root.title(modelData)
            checkable: false
            checked: chosen
            enabled: !EditorMenus.chipDisabled(root.keepsOne, chosen, root.selection.length)
            onClicked: {
                const next = root.selection.slice()
                if (chosen)
                    next.splice(next.indexOf(modelData), 1)
                else
                    next.push(modelData)
                root.edited(next)
            }
        }
    }
}
