import QtQuick
import Quenlark.Settings

// A symbol tile for a monitor kind: the kind's symbol, or the monitor's
// waveform when the symbol has no drawing here.
Rectangle {
    id: root
    property string symbol
    property real size: 24
    width: size
    height: size
    radius: size * 0.27
    Accessible.ignored: true
    KitSymbol {
        id: named
        anchors.centerIn: parent
        name: root.symbol
        size: root.size / 2
        semibold: true
        color: "white"
    }
    KitSymbol {
        visible: !named.known
        anchors.centerIn: parent
        name: "waveform.path.ecg"
        size: root.size / 2
        semibold: true
        color: "white"
    }
}
