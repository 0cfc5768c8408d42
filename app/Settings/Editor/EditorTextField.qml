import QtQuick
import Quenlark.Settings

// A one-line field of the editor: shows the model's value, reports each edit.
// While the field has the keyboard it keeps what is typed, even when the
// form words it differently or cannot read it yet; leaving the field shows
// the model's value again.
SettingsTextField {
    id: root
    property string value
    signal edited(string text)
    Component.onCompleted: text = value
    onValueChanged: if (!root.input.activeFocus && text !== value) text = value
    Connections {
        target: root.input
        function onTextEdited() { root.edited(root.input.text) }
        function onActiveFocusChanged() {
            if (!root.input.activeFocus && root.text !== root.value)
                root.text = root.value
        }
    }
}
