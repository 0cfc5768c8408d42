import QtQuick
import Quenlark.Settings

// "Branch": the branch name, written as typed.
LabeledField {
    id: root
    property string branch
    signal edited(string branch)
    label: "Branch"
    SettingsTextField {
        id: branchInput
        width: root.width
        monospaced: true
        placeholder: "Any branch"
        text: root.branch
        Connections {
            target: branchInput.input
            function onTextEdited() { root.edited(branchInput.input.text) }
        }
    }
}
