import QtQuick
import Quenlark.Notch

// One card's place beside the island and its coming and going: it fades in
// while sliding out of the island, and back while fading out, whatever the
// reduce-motion setting says. While it shows it keeps to `frame` (the card's
// rectangle, its gap to the island included) and glides to a new frame when
// it moves; while it leaves it stays where it was.
Item {
    id: card
    property bool shown: false
    property rect frame
    // Points from the card towards the screen edge.
    property point slide
    property string direction: "down"
    property bool glides: true
    readonly property real gap: 10.529915
    // The card without its gap on the island's side.
    readonly property rect inner: direction === "down" ? Qt.rect(0, gap, width, height - gap)
                                : direction === "up" ? Qt.rect(0, 0, width, height - gap)
                                : direction === "leading" ? Qt.rect(0, 0, width - gap, height)
                                : Qt.rect(gap, 0, width - gap, height)

    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity {
        NumberAnimation { duration: card.shown ? Motion.crossfade.duration : 180; easing.type: card.shown ? Easing.InOutQuad : Easing.OutQuad }
    }
    transform: Translate {
        x: card.shown ? 0 : card.slide.x
        y: card.shown ? 0 : card.slide.y
        Behavior on x { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
        Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
    }

    Binding on x { when: card.shown; value: card.frame.x; restoreMode: Binding.RestoreNone }
    Binding on y { when: card.shown; value: card.frame.y; restoreMode: Binding.RestoreNone }
    Binding on width { when: card.shown; value: card.frame.width; restoreMode: Binding.RestoreNone }
    Binding on height { when: card.shown; value: card.frame.height; restoreMode: Binding.RestoreNone }
    // Only a card that already shows glides; one that appears starts in place.
    readonly property bool gliding: glides && opacity > 0.5
    Behavior on x { enabled: card.gliding; NumberAnimation { duration: Motion.glide.duration; easing.type: Motion.glide.type; easing.bezierCurve: Motion.glide.curve } }
    Behavior on y { enabled: card.gliding; NumberAnimation { duration: Motion.glide.duration; easing.type: Motion.glide.type; easing.bezierCurve: Motion.glide.curve } }
    Behavior on width { enabled: card.gliding; NumberAnimation { duration: Motion.glide.duration; easing.type: Motion.glide.type; easing.bezierCurve: Motion.glide.curve } }
    Behavior on height { enabled: card.gliding; NumberAnimation { duration: Motion.glide.duration; easing.type: Motion.glide.type; easing.bezierCurve: Motion.glide.curve } }
}
