import QtQuick
import Quenlark.Settings

// The account's abilities, loaded when the view is shown. Until they load,
// and when they cannot, every control is offered.
ChoicePickerModel {
    id: root
    property MonitorEditorModel editor
    list: "abilities"
    source: editor ? editor.choiceSource : null
    readonly property bool known: root.loaded && root.problem === ""
    function offers(ability) {
        if (!root.known)
            return true
        for (let i = 0; i < root.choices.length; ++i)
            if (root.choices[i].id === ability)
                return true
        return false
    }
}
