import QtQuick
import Quenlark.Settings

// Ports listened on by more than one program.
Column {
    id: root
    property MonitorEditorModel model
    spacing: 16
    LocalDevPortsField {
        width: root.width
        ports: root.model ? root.model.form.ports || "" : ""
        onEdited: (text) => root.model.setFormValue("ports", text)
    }
    // Shown: the query is put into the form's own words (no edit).
    onModelChanged: if (model) model.writeBackForm()
}
