import QtQuick
import Quenlark.Settings

// Programs that start listening on the ports.
Column {
    id: root
    property MonitorEditorModel model
    spacing: 16
    LocalDevPortsField {
        width: root.width
        ports: root.model ? root.model.form.ports || "" : ""
        onEdited: (text) => root.model.setFormValue("ports", text)
    }
    LocalDevProgramsField {
        width: root.width
        programs: root.model ? root.model.form.programs || [] : []
        onEdited: (list) => root.model.setFormValue("programs", list)
    }
    onModelChanged: if (model) model.writeBackForm()
}
