import QtQuick
import Quenlark.Settings

// The button that starts a test run: its symbol turns into a spinner while
// the test runs; it stays enabled (the caller decides). The spinner is drawn
// in the button's own text colour, so it reads on every surface and kind.
SettingsButton {
    id: root
    property bool testing: false
    property string testSymbol: "play.fill"
    symbol: testing ? "" : testSymbol
    Item {
        id: spinner
        objectName: "spinner"
        visible: root.testing
        width: 12; height: 12
        anchors.verticalCenter: parent.verticalCenter
        x: root.metrics.padding - 14 > 0 ? root.metrics.padding - 14 : 2
        // The colour it is drawn in (tests read it).
        readonly property color ink: Kit.buttonForeground(root.kind, root.destructive, root.hoverFlag)
        Repeater {
            model: 8
            delegate: Rectangle {
                required property int index
                width: 2.5; height: 2.5; radius: 1.25
                color: spinner.ink
                // Eight dots round the centre, fading behind the leading one.
                x: spinner.width / 2 - width / 2 + Math.sin(index * Math.PI / 4) * 4.5
                y: spinner.height / 2 - height / 2 - Math.cos(index * Math.PI / 4) * 4.5
                opacity: 0.25 + 0.75 * index / 7
            }
        }
        RotationAnimator on rotation {
            running: root.testing && root.visible
            from: 0; to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }
}
