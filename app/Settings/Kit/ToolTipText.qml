import QtQuick
import Quenlark.Theme

// A help text shown below its control while `shown` holds.
Rectangle {
    property bool shown: false
    property string text
    visible: shown
    z: 100
    y: parent ? parent.height + 6 : 0
    x: parent ? (parent.width - width) / 2 : 0
    width: tip.implicitWidth + 12
    height: tip.implicitHeight + 6
    radius: 5
    color: Qt.rgba(0.17, 0.17, 0.17, 1)
    Text {
        id: tip
        anchors.centerIn: parent
        text: parent.text
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Island.ink.primary
    }
}
