import QtQuick
import Quenlark.Settings

// "Ports": one, several or a range; empty is every port.
LabeledField {
    id: root
    property string ports
    signal edited(string text)
    label: "Ports"
    hint: "A port (3000), several (3000,5432) or a range (3000-3999). Empty is every port."
    EditorTextField {
        objectName: "portsField"
        width: parent.width
        monospaced: true
        placeholder: "Every port"
        value: root.ports
        onEdited: (text) => root.edited(text)
    }
}
