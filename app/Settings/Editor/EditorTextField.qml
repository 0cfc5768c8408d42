import QtQuick
import Quenlark.Settings

// A one-line field of the editor: shows the model's value, reports each edit.
SettingsTextField {
    id: root
    property string value
    signal edited(string text)
    text: value
    Connections {
        target: root.input
        function onTextEdited() { root.edited(root.input.text) }
    }
}
