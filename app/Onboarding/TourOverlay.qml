import QtQuick
import Quenlark.Onboarding
import Quenlark.Theme

// Laid over a whole window (settings, Inbox) while the tour talks about it:
// a ring around the element the step points at, with a pulsing halo, and
// the tour's card in a corner; at the end the window dims and the card
// stands in its middle. Only the card's buttons take clicks: the ringed
// element and the dimmed window below stay usable.
Item {
    id: overlay
    objectName: "tourOverlay"
    // The card shows here (the step takes place in this window).
    property TourController tour: null
    property bool showsCard: false
    // The step's name: where the card sits, and the dimmed end.
    property string step: ""
    readonly property bool dimmed: showsCard && step === "done"
    // The element's rectangle in this item's coordinates.
    property rect target: Qt.rect(0, 0, 0, 0)
    property bool ringed: false
    property bool reduceMotion: false
    readonly property real ringRadius: Math.min(target.height / 2 + 3, 10)
    anchors.fill: parent
    z: 100000

    // The end: the window dims (clicks pass through to it).
    Rectangle {
        id: dim
        objectName: "tourDim"
        anchors.fill: parent
        color: "black"
        opacity: overlay.dimmed ? 0.35 : 0
        visible: opacity > 0
        Behavior on opacity { enabled: !overlay.reduceMotion; NumberAnimation { duration: 250 } }
    }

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

    // The card: bottom right while the pretend monitor is made and watched,
    // bottom left beside the Inbox's rows, above the sidebar's foot
    // elsewhere, and centred at the end.
    Loader {
        id: cardPlace
        active: overlay.showsCard && overlay.tour !== null
        readonly property bool corner: overlay.step === "create" || overlay.step === "watching"
        readonly property bool besideRows: overlay.step === "resolve"
        x: overlay.dimmed ? Math.round((overlay.width - width) / 2)
                          : corner ? overlay.width - width - 16 : besideRows ? 8 : 4
        y: overlay.dimmed ? Math.round((overlay.height - height) / 2)
                          : overlay.height - height - (corner ? 16 : besideRows ? 8 : 56)
        sourceComponent: TourCard { tour: overlay.tour; deferred: true }
    }
}
