import QtQuick
import Quenlark.Settings

// A square rounded tile with a white symbol.
Rectangle {
    property string symbol
    property real size: 22
    width: size
    height: size
    radius: size * 0.27
    Accessible.ignored: true
    KitSymbol {
        anchors.centerIn: parent
        name: parent.symbol
        size: parent.size / 2
        semibold: true
        color: "white"
    }
}
