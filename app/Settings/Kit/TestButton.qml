import QtQuick
import Quenlark.Settings

// The button that starts a test run: while the test runs a spinner stands
// in the middle of the button in place of its label, at full strength even
// while the caller disables the button; it stays enabled (the caller
// decides). The spinner is drawn in the button's own text colour, so it
// reads on every surface and kind.
SettingsButton {
    id: root
    property bool testing: false
    property string testSymbol: "play.fill"
    symbol: testing ? "" : testSymbol
    opacity: enabled || testing ? 1 : 0.4
    Binding { target: root.contentItem; property: "opacity"; value: root.testing ? 0 : 1; when: root.contentItem !== null }
    Item {
        id: spinner
        objectName: "spinner"
        visible: root.testing
        width: 12; height: 12
        anchors.centerIn: parent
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
