import QtQuick
import Quenlark.Settings

// Mail's unread mail, or mail from chosen people, in chosen mailboxes.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property bool senders: model ? model.kindId === "applemail.senders" : false
    spacing: 16
    // A new monitor starts on every account's inbox.
    onModelChanged: {
        if (root.model && root.model.isNew && (root.model.form.mailboxes || []).length === 0)
            root.model.setFormValue("mailboxes", ["inbox"])
    }
    LabeledField {
        visible: root.senders
        label: "From"
        hint: "An address or @domain each. Mail's VIPs cannot be read by other apps: add them here."
        width: root.width
        EditorTokenField {
            objectName: "senders"
            width: parent.width
            placeholder: "dana@acme.example"
            symbolFor: function(token) { return token.startsWith("@") ? "building.2" : "person" }
            values: root.form.senders || []
            onEdited: (list) => root.model.setFormValue("senders", list)
        }
    }
    LabeledField {
        label: "Mailboxes"
        hint: "inbox is every account's inbox. The list loads while Mail is open."
        width: root.width
        EditorChoiceTokens {
            objectName: "mailboxes"
            width: parent.width
            model: root.model
            list: "mailboxes"
            placeholder: "inbox"
            symbol: "tray"
            values: root.form.mailboxes || []
            onEdited: (list) => root.model.setFormValue("mailboxes", list)
        }
    }
}
