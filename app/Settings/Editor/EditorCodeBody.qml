import QtQuick
import Quenlark.Settings

// The code editor on the model's query text: takes the text when it is
// replaced from outside, and hands every keystroke's text to the model
// (through QueryTextLink).
//
// The text goes in once the editor has its width: a wrapping editor lays
// out the whole document for each width it has, and while the page is
// still being built that width is nothing or close to it, where every
// character would take a line of its own.
CodeEditor {
    id: root
    required property MonitorEditorModel model
    objectName: "queryEditor"
    property bool taking: false
    property bool filled: false
    function fill() {
        if (filled || editor.width <= 0)
            return
        filled = true
        taking = true
        text = model.queryText
        taking = false
    }
    Component.onCompleted: fill()
    Connections {
        target: root.model
        function onQueryReplaced() {
            if (!root.filled)
                return root.fill()
            if (root.text !== root.model.queryText) {
                root.taking = true
                root.text = root.model.queryText
                root.taking = false
            }
        }
    }
    Connections {
        target: root.editor
        function onWidthChanged() { root.fill() }
    }
    // Each keystroke's text reaches the model from C++, not through script.
    QueryTextLink {
        editor: root.editor
        model: root.model
        active: !root.taking
    }
}
