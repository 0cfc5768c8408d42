import QtQuick
import Quenlark.Settings

// The status page: a known service picked by name, or the address of any
// other page typed in.
Row {
    id: root
    property MonitorEditorModel model
    property string page
    property bool typing: false
    readonly property bool typed: FieldFormLists.statusPageTyped(root.page, root.typing)
    spacing: 12
    LabeledField {
        label: "Page"
        width: 240
        FieldMenu {
            objectName: "pageMenu"
            width: parent.width
            options: FieldFormLists.statusPageOptions()
            selection: FieldFormLists.statusPageShown(root.page, root.typing)
            onPicked: (value) => {
                root.typing = value === FieldFormLists.otherStatusPage()
                root.model.setFormValue("page", root.typing ? "" : value)
            }
        }
    }
    LabeledField {
        visible: root.typed
        label: "Address"
        hint: "A page served by Statuspage, like https://status.example.com."
        width: root.width - 252
        EditorTextField {
            objectName: "pageAddress"
            width: parent.width
            monospaced: true
            placeholder: "https://status.example.com"
            value: root.page
            onEdited: (text) => root.model.setFormValue("page", text)
        }
    }
}
