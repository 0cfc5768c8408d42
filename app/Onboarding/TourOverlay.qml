import QtQuick
import Quenlark.Theme

// Laid over a whole window (settings, Inbox) while the tour talks about it:
// a ring around the element the step points at, with a pulsing halo. It
// takes no clicks; the ringed element stays usable.
Item {
    id: overlay
    objectName: "tourOverlay"
    // The element's rectangle in this item's coordinates.
    property rect target: Qt.rect(0, 0, 0, 0)
    property bool ringed: false
    property bool reduceMotion: false
    readonly property real ringRadius: Math.min(target.height / 2 + 3, 10)
    anchors.fill: parent
    z: 100000
    enabled: false

    Item {
        id: ring
        objectName: "tourRing"
        visible: overlay.ringed
        x: overlay.target.x - 4
        y: overlay.target.y - 4
        width: overlay.target.width + 8
        height: overlay.target.height + 8
        Behavior on x { enabled: !overlay.reduceMotion && ring.visible; SpringAnimation { spring: 3.2; damping: 0.32 } }
        Behavior on y { enabled: !overlay.reduceMotion && ring.visible; SpringAnimation { spring: 3.2; damping: 0.32 } }
        Behavior on width { enabled: !overlay.reduceMotion && ring.visible; SpringAnimation { spring: 3.2; damping: 0.32 } }
        Behavior on height { enabled: !overlay.reduceMotion && ring.visible; SpringAnimation { spring: 3.2; damping: 0.32 } }

        // The halo: the ring's tint fading outwards, breathing while shown;
        // it never covers the element inside.
        Repeater {
            model: 3
            Rectangle {
                required property int index
                property real glow: 0
                readonly property real spread: (index + 1) * (1.5 + 2 * glow)
                x: -spread
                y: -spread
                width: ring.width + 2 * spread
                height: ring.height + 2 * spread
                radius: overlay.ringRadius + spread
                color: "transparent"
                border.width: 1.5 + 2 * glow
                border.color: Island.tint.fresh
                opacity: (0.25 + 0.45 * glow) / (index + 2)
                SequentialAnimation on glow {
                    running: ring.visible && !overlay.reduceMotion
                    loops: Animation.Infinite
                    NumberAnimation { from: 0; to: 1; duration: 1100; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 1; to: 0; duration: 1100; easing.type: Easing.InOutQuad }
                }
            }
        }
        // The halo's inside stays clear: the element shows through.
        Rectangle {
            anchors.fill: parent
            radius: overlay.ringRadius
            color: "transparent"
            border.width: 1.5
            border.color: Island.tint.fresh
        }
    }
}
