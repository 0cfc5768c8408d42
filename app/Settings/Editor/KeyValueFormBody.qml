import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A key:value query edited through the kind's fields or as text; the text is
// the only truth. A text the form cannot show opens as text and stays so
// until it reads again.
Column {
    id: root
    required property MonitorEditorModel model
    objectName: "formBody"
    spacing: 16

    Loader {
        id: fields
        objectName: "fields"
        active: !root.model.queryBody.asText
        visible: active
        width: root.width
        source: root.model.queryBody.fieldsSource
        onLoaded: item.model = root.model
    }
    LabeledField {
        visible: !root.model.queryBody.asText
        label: "Query"
        width: root.width
        Row {
            width: parent.width
            spacing: 10
            Item {
                width: parent.width - asTextButton.width - 10
                height: Math.max(28, shown.implicitHeight + 10)
                anchors.verticalCenter: parent.verticalCenter
                IslandInset { anchors.fill: parent; radius: 8 }
                TextEdit {
                    id: shown
                    objectName: "formQuery"
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: root.model.queryText !== "" ? root.model.queryText : "Fill in the fields above."
                    font.pixelSize: 12
                    font.family: root.model.queryText !== "" ? "monospace" : Island.font.pageSubtitle.family
                    color: root.model.queryText !== "" ? Island.ink.secondary : Island.ink.tertiary
                }
            }
            SettingsButton {
                id: asTextButton
                objectName: "editAsText"
                text: "Edit as Text"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: root.model.queryBody.editAsText()
            }
        }
    }
    LabeledField {
        visible: root.model.queryBody.asText
        label: "Query"
        width: root.width
        Loader {
            width: parent.width
            active: root.model.queryBody.asText
            sourceComponent: EditorCodeBody {
                model: root.model
                height: 72
                placeholder: root.model.queryBody.placeholder
                showsLineNumbers: false
            }
        }
    }
    Row {
        visible: root.model.queryBody.asText
        width: root.width
        spacing: 10
        Text {
            objectName: "formNote"
            x: 1
            width: parent.width - asFormButton.width - 11
            text: root.model.queryBody.formNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Island.ink.tertiary
        }
        SettingsButton {
            id: asFormButton
            objectName: "editAsForm"
            text: "Edit as Form"
            enabled: root.model.queryBody.formReadable
            onClicked: root.model.queryBody.editAsForm()
        }
    }
}
