import QtQuick
import Quenlark.Settings

// The code editor on the model's query text: takes the text when it is
// replaced from outside, and hands every keystroke's text to the model.
CodeEditor {
    id: root
    required property MonitorEditorModel model
    objectName: "queryEditor"
    property bool taking: false
    Component.onCompleted: { taking = true; text = model.queryText; taking = false }
    Connections {
        target: root.model
        function onQueryReplaced() {
            if (root.text !== root.model.queryText) {
                root.taking = true
                root.text = root.model.queryText
                root.taking = false
            }
        }
    }
    Connections {
        target: root.editor
        function onTextChanged() {
            if (!root.taking)
                root.model.queryText = root.text
        }
    }
}
