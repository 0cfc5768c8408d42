import QtQuick
import Quenlark.Settings

// A value in a JSON answer, watched against a rule. A rule picked while its
// number or text is still empty is kept here: the query cannot carry it until
// the first character is typed.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    property string pendingRule: ""
    readonly property string rule: (form.rule || "") !== "" ? form.rule : pendingRule
    readonly property bool numeric: rule === "above" || rule === "below"
    spacing: 16
    HTTPAddressField { width: root.width; model: root.model; url: root.form.url || "" }
    JSONPathField {
        objectName: "pathField"
        width: root.width
        model: root.model
        label: "Path"
        placeholder: "$.status"
        hint: "$ is the answer; .name a member, [0] an element, [*] every one. $. may be left out."
        path: root.form.path || ""
        url: root.form.url || ""
        onEdited: (text) => root.model.setFormValue("path", text)
    }
    Row {
        width: root.width
        spacing: 12
        LabeledField {
            label: "Alert when the value"
            width: 220
            FieldMenu {
                objectName: "ruleMenu"
                width: parent.width
                options: [
                    { value: "", label: "Changes" },
                    { value: "above", label: "Goes above" },
                    { value: "below", label: "Goes below" },
                    { value: "equals", label: "Becomes" },
                    { value: "not", label: "Is anything but" }
                ]
                selection: root.rule
                onPicked: (word) => {
                    root.pendingRule = word
                    const limit = root.form.limit || ""
                    root.model.setFormValue("rule", limit !== "" && word !== "" ? word : "")
                }
            }
        }
        LabeledField {
            objectName: "limitField"
            visible: root.rule !== ""
            label: root.numeric ? "Number" : "Text"
            width: root.width - 232
            EditorTextField {
                objectName: "limitBox"
                width: parent.width
                monospaced: true
                placeholder: root.numeric ? "100" : "ok"
                value: (root.form.rule || "") !== "" ? (root.form.limit || "") : ""
                onEdited: (text) => {
                    // Emptying the box keeps the rule shown for the next number.
                    if (text === "" && root.pendingRule === "")
                        root.pendingRule = root.rule
                    root.model.setFormValues({ "limit": text, "rule": text !== "" ? root.rule : "" })
                }
            }
        }
    }
}
