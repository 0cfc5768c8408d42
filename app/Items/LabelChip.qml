import QtQuick

// One label in its own colour (or neutral when the service's colour text
// is not six hexadecimal digits).
Rectangle {
    property var label
    implicitWidth: name.implicitWidth + 14
    implicitHeight: name.implicitHeight + 4
    radius: height / 2
    color: label.fill
    border.width: 1
    border.color: label.border
    Text {
        id: name
        anchors.centerIn: parent
        text: parent.label.name
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.Medium
        color: parent.label.ink
    }
}
