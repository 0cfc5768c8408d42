import QtQuick
import Quenlark.Settings

// "Programs": names of programs, * for any part; Return adds one.
LabeledField {
    id: root
    property var programs: []
    signal edited(var programs)
    label: "Programs"
    hint: "A program's name, * for any part: node, python*. None is every program. Return adds one."
    TokenField {
        id: field
        objectName: "programsField"
        width: parent.width
        placeholder: "Every program"
        symbolFor: function(token) { return "apple.terminal.fill" }
        tokens: root.programs
        Connections {
            target: field.model
            function onTokensChanged() {
                if (JSON.stringify(field.tokens) !== JSON.stringify(root.programs))
                    root.edited(field.tokens)
            }
        }
    }
}
