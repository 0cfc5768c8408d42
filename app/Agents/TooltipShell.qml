import QtQuick
import Quenlark.Agents
import Quenlark.Theme

// The chrome of every card beside a notch cell: its hover card, the
// usage-reset card and the agent card. A body with rounded corners and a
// tail on the side that faces the cell (`direction`: where the card lies
// from the cell), moved along that side by `tailOffset` but never onto a
// corner; card and tail are one outline in `fill` (with a light rim on
// glass, a hairline around the card when transparency is reduced). The
// content lies in the body, inset by `padding`, cut off at its edges.
// Sized by `cardWidth` × `cardHeight` (the body; the tail adds its depth),
// or by whatever size its user gives it.
Item {
    id: root
    property real cardWidth: 0
    property real cardHeight: 0
    property string direction: "down"
    property real tailOffset: 0
    property real padding: 12.034188
    property bool reduceTransparency: false
    property color fill: Island.palette.card
    property color rimColor: "transparent"
    default property alias content: inside.data
    readonly property rect bodyRect: chrome.bodyRect
    readonly property bool horizontal: chrome.horizontal
    // The room the content has, for content that sizes itself to it.
    readonly property real contentWidth: inside.width

    implicitWidth: horizontal ? cardWidth + chrome.depth : Math.max(cardWidth, chrome.base)
    implicitHeight: horizontal ? Math.max(cardHeight, chrome.base) : cardHeight + chrome.depth

    TooltipShapeItem {
        id: chrome
        objectName: "cardChrome"
        anchors.fill: parent
        direction: root.direction
        tailOffset: root.tailOffset
        color: root.fill
        rimColor: root.rimColor
        borderColor: root.reduceTransparency ? Island.palette.ringTrack : "transparent"
    }

    Item {
        id: inside
        objectName: "shellContent"
        x: chrome.bodyRect.x + root.padding
        y: chrome.bodyRect.y + root.padding
        width: Math.max(0, chrome.bodyRect.width - 2 * root.padding)
        height: Math.max(0, chrome.bodyRect.height - 2 * root.padding)
        clip: true
    }
}
