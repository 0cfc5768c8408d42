import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// Picks one value from a list the connector's service offers. Until the list
// has entries (before it loads, when it cannot load, when the service lists
// nothing) the value is typed instead; a load that failed says so below.
// Place it inside a LabeledField; bind `selection` and write back on
// `picked`.
Column {
    id: root
    property ChoiceSource source
    property string list
    property string none: "None"
    property string selection
    property var within: ({})
    property alias model: picker
    signal picked(string value)
    spacing: 4

    ChoicePickerModel {
        id: picker
        source: root.source
        list: root.list
        within: root.within
        kept: root.selection !== "" ? [root.selection] : []
    }
    SettingsTextField {
        id: typed
        objectName: "choiceTyped"
        visible: picker.choices.length === 0
        width: root.width
        monospaced: true
        placeholder: root.none
        text: root.selection
        Connections {
            target: typed.input
            function onTextEdited() { root.picked(typed.input.text) }
        }
    }
    FieldMenu {
        objectName: "choiceMenu"
        visible: picker.choices.length > 0
        width: root.width
        options: { picker.choices; return picker.menuOptions(root.selection, root.none) }
        selection: root.selection
        onPicked: (value) => root.picked(value)
    }
    Text {
        objectName: "choiceProblem"
        visible: picker.problem !== ""
        x: 1
        width: root.width - 1
        text: picker.problem
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Island.tint.warning
        wrapMode: Text.Wrap
    }
}
