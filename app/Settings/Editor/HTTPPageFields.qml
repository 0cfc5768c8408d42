import QtQuick
import Quenlark.Settings

// A web page's status or wording. A phrase check picked while the phrase is
// still empty is kept here: the query reads back as the status check until
// the first character is typed.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    property string pendingCheck: ""
    readonly property string check: pendingCheck !== "" && (form.value || "") === "" ? pendingCheck
                                                                                     : (form.check || "status")
    readonly property bool statuses: check === "status"
    spacing: 16
    HTTPAddressField { width: root.width; model: root.model; url: root.form.url || "" }
    Row {
        width: root.width
        spacing: 12
        LabeledField {
            label: "Alert when"
            width: 200
            FieldMenu {
                objectName: "checkMenu"
                width: parent.width
                options: [
                    { value: "status", label: "Its status fails" },
                    { value: "contains", label: "It starts saying" },
                    { value: "lacks", label: "It stops saying" }
                ]
                selection: root.check
                onPicked: (word) => {
                    root.pendingCheck = word
                    root.model.setFormValue("check", word)
                    if (word === "status")
                        root.model.setFormValue("value", "")
                }
            }
        }
        LabeledField {
            label: root.statuses ? "Statuses that are fine" : "Phrase"
            hint: root.statuses ? "2xx unless given; several like 200,301." : "Whatever the case or accents."
            width: root.width - 212
            EditorTextField {
                objectName: "valueBox"
                width: parent.width
                monospaced: root.statuses
                placeholder: root.statuses ? "2xx" : "In stock"
                value: root.form.value || ""
                onEdited: (text) => root.model.setFormValues({ "check": root.check, "value": text })
            }
        }
    }
}
