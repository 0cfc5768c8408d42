import QtQuick
import Quenlark.Theme

// A small round control of a bar row, with its help as its accessible name.
MouseArea {
    id: button
    property string label
    // A symbol name, drawn in place of the label.
    property string symbol
    property string help
    property bool wide: false
    enabled: visible
    hoverEnabled: true
    width: wide ? Math.max(26, text.implicitWidth + 14) : 26
    height: 26
    Accessible.name: help
    // A symbol alone says its name on hover; a worded button says its help.
    BarToolTip { shown: button.containsMouse && button.visible; text: button.help; side: "below" }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, button.containsMouse ? 0.16 : 0.08)
    }
    Symbol {
        visible: button.symbol !== ""
        anchors.centerIn: parent
        name: button.symbol
        size: 14
        color: Island.palette.textPrimary
    }
    Text {
        id: text
        visible: button.symbol === ""
        anchors.centerIn: parent
        text: button.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Island.palette.textPrimary
    }
}
