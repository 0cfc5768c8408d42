import QtQuick
import Quenlark.Theme

// One line of a card section: a label on the left, its value on the right.
Item {
    id: row
    property string label
    property string value
    property color valueColor
    property font font
    implicitHeight: labelText.implicitHeight
    Text {
        id: labelText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - valueText.implicitWidth - 6
        text: row.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Island.palette.textPrimary
        font: row.font
    }
    Text {
        id: valueText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: row.value
        textFormat: Text.PlainText
        color: row.valueColor
        font: row.font
    }
}
