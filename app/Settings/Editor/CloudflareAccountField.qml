import QtQuick
import Quenlark.Settings

LabeledField {
    id: root
    property MonitorEditorModel model
    property string account
    property string none: "Pick an account"
    label: "Account"
    width: 220
    ChoicePicker {
        objectName: "accountPicker"
        width: root.width
        source: root.model ? root.model.choiceSource : null
        list: "accounts"
        none: root.none
        selection: root.account
        onPicked: (value) => root.model.setFormValue("account", value)
    }
}
