import QtQuick
import Quenlark.Settings

// A short code editor over one text field of the form: takes the field when
// it changes from outside, and writes every keystroke back.
CodeEditor {
    id: root
    property MonitorEditorModel model
    property string key
    readonly property string value: model && model.form[key] !== undefined ? model.form[key] : ""
    property bool taking: false
    height: 60
    showsLineNumbers: false
    Component.onCompleted: { taking = true; text = value; taking = false }
    onValueChanged: {
        if (!root.editor.activeFocus && root.text !== value) {
            taking = true
            text = value
            taking = false
        }
    }
    Connections {
        target: root.editor
        function onTextChanged() {
            if (!root.taking && root.model)
                root.model.setFormValue(root.key, root.text)
        }
    }
}
