import QtQuick
import Quenlark.Settings

LabeledField {
    id: root
    property string urgency
    signal edited(string urgency)
    label: "Urgency"
    width: 140
    FieldMenu {
        objectName: "urgencyMenu"
        width: parent.width
        options: FieldFormLists.options("pagerduty.urgency")
        selection: root.urgency
        onPicked: (value) => root.edited(value)
    }
}
