import QtQuick

// A small pill of colour with an optional dot (an item's state, "New").
Rectangle {
    id: root
    property color tint
    property string text
    property bool showsDot: true
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 20
    radius: 10
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Rectangle { visible: root.showsDot; width: 6; height: 6; radius: 3; color: root.tint; anchors.verticalCenter: parent.verticalCenter }
        Text { text: root.text; textFormat: Text.PlainText; font.pixelSize: 11; font.weight: Font.DemiBold; color: root.tint }
    }
}
