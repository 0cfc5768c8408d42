import QtQuick
import Quenlark.Settings

// Toggle chips over a set of words; with keepsOne the last chip on cannot
// be turned off.
Flow {
    id: root
    property var values: []
    property var selection: []
    property bool keepsOne: false
    signal edited(var selection)
    spacing: 6
    function titleOf(value) {
        const spaced = value.replace(/_/g, " ").replace(/-/g, " ")
        return spaced.charAt(0).toUpperCase() + spaced.slice(1)
    }
    Repeater {
        model: root.values
        ToggleChip {
            required property string modelData
            objectName: "chip_" + modelData
            text: root.titleOf(modelData)
            checked: root.selection.indexOf(modelData) >= 0
            enabled: !(root.keepsOne && checked && root.selection.length === 1)
            onToggled: {
                const next = root.values.filter(v => v === modelData ? checked : root.selection.indexOf(v) >= 0)
                root.edited(next)
            }
        }
    }
}
