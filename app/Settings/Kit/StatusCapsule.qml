import QtQuick

// A small pill of colour with an optional dot; never wraps or stretches.
Rectangle {
    id: root
    property color tint
    property string text
    property bool showsDot: false
    property bool large: false
    implicitWidth: row.implicitWidth + 2 * (large ? 10 : 8)
    implicitHeight: large ? 24 : 20
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Rectangle {
            visible: root.showsDot
            width: 6; height: 6; radius: 3
            color: root.tint
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: root.text
            textFormat: Text.PlainText
            font.pixelSize: root.large ? 12 : 11
            font.weight: Font.DemiBold
            color: root.tint
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
