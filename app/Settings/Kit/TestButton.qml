import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings

// The button that starts a test run: its symbol turns into a spinner while
// the test runs; it stays enabled (the caller decides).
SettingsButton {
    id: root
    property bool testing: false
    property string testSymbol: "play.fill"
    symbol: testing ? "" : testSymbol
    C.BusyIndicator {
        objectName: "spinner"
        visible: root.testing
        running: root.testing
        width: 12; height: 12
        anchors.verticalCenter: parent.verticalCenter
        x: root.metrics.padding - 14 > 0 ? root.metrics.padding - 14 : 2
    }
}
