import QtQuick
import Quenlark.Agents
import Quenlark.Theme

// The card a notch cell's hover card or agent card stands in: a body of
// `cardWidth` by `cardHeight` with rounded corners and a tail on the side
// that faces the cell (`direction`: where the card lies from the cell),
// moved along that side by `tailOffset` but never onto a corner. The
// content sits inside the body, inset by `padding`, cut off at the body's
// edges. The shell's own size is the body plus the tail's depth.
Item {
    id: root
    property real cardWidth: 0
    property real cardHeight: 0
    property string direction: "down"
    property real tailOffset: 0
    property real padding: 0
    // The notch's reduced-transparency flag: the card then gets a hairline.
    property bool reduceTransparency: false
    property color surfaceFill: Island.palette.card
    default property alias content: inside.data

    readonly property bool horizontal: tail.horizontal
    implicitWidth: horizontal ? cardWidth + tail.depth : Math.max(cardWidth, tail.base)
    implicitHeight: horizontal ? Math.max(cardHeight, tail.base) : cardHeight + tail.depth
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        id: card
        objectName: "tooltipCard"
        x: root.direction === "trailing" ? tail.depth : root.horizontal ? 0 : (root.width - width) / 2
        y: root.direction === "down" ? tail.depth : root.horizontal ? (root.height - height) / 2 : 0
        width: root.cardWidth
        height: root.cardHeight
        radius: tail.radius
        color: root.surfaceFill
        clip: true
        Item {
            id: inside
            x: root.padding
            y: root.padding
            width: Math.max(0, parent.width - 2 * root.padding)
            height: Math.max(0, parent.height - 2 * root.padding)
        }
        Rectangle {
            visible: root.reduceTransparency
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 1
            border.color: Island.palette.ringTrack
        }
    }
    TooltipTailItem {
        id: tail
        objectName: "tooltipTail"
        direction: root.direction
        color: root.surfaceFill
        side: horizontal ? root.cardHeight : root.cardWidth
        offset: root.tailOffset
        width: horizontal ? depth : base
        height: horizontal ? base : depth
        x: root.direction === "leading" ? card.x + card.width
         : root.direction === "trailing" ? 0
         : (root.width - width) / 2 + clampedOffset
        y: root.direction === "up" ? card.y + card.height
         : root.direction === "down" ? 0
         : (root.height - height) / 2 + clampedOffset
    }
}
