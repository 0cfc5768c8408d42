import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A table check written without SQL: table, column, condition and value;
// once complete, the statement it runs and the tables it reads.
Column {
    id: root
    required property MonitorEditorModel model
    objectName: "validationBody"
    spacing: 16
    Row {
        spacing: 12
        LabeledField {
            label: "Table"
            width: (root.width - 12) / 2
            EditorTextField {
                objectName: "ruleTable"
                width: parent.width
                monospaced: true
                placeholder: "database.schema.table"
                value: root.model.queryBody.ruleTable
                onEdited: (text) => root.model.queryBody.ruleTable = text
            }
        }
        LabeledField {
            label: "Column"
            width: (root.width - 12) / 2
            EditorTextField {
                objectName: "ruleColumn"
                width: parent.width
                monospaced: true
                placeholder: "email"
                value: root.model.queryBody.ruleColumn
                onEdited: (text) => root.model.queryBody.ruleColumn = text
            }
        }
    }
    Row {
        spacing: 12
        LabeledField {
            label: "Condition"
            width: (root.width - 12) / 2
            FieldMenu {
                objectName: "ruleCondition"
                width: parent.width
                options: root.model.queryBody.ruleConditionOptions
                selection: root.model.queryBody.ruleCondition
                onPicked: (value) => root.model.queryBody.ruleCondition = value
            }
        }
        LabeledField {
            label: root.model.queryBody.ruleCondition === "notInSet" ? "Values" : "Value"
            width: (root.width - 12) / 2
            opacity: root.model.queryBody.ruleTakesValue ? 1 : 0
            enabled: root.model.queryBody.ruleTakesValue
            EditorTextField {
                objectName: "ruleValue"
                width: parent.width
                placeholder: root.model.queryBody.ruleCondition === "notInSet" ? "a, b, c" : "1000"
                value: root.model.queryBody.ruleValue
                onEdited: (text) => root.model.queryBody.ruleValue = text
            }
        }
    }
    LabeledField {
        visible: root.model.queryBody.ruleComplete
        label: "SQL it runs"
        width: root.width
        Column {
            width: parent.width
            spacing: 6
            CodeBlock { width: parent.width; text: root.model.queryBody.ruleSQL; maxHeight: 220 }
            TablesLine { width: parent.width; tables: root.model.queryBody.tables }
        }
    }
}
