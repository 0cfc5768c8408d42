import QtQuick
import Quenlark.Theme
import Quenlark.Notch

// The chrome every card beside the island wears: a rounded card and a
// curved tail pointing back at its cell, glass where the desktop allows it,
// else the opaque card colour, with a hairline when transparency is reduced.
// The shell fills its item; its content lies in the card, inset by `padding`.
Item {
    id: shell
    property string direction: "down"
    property real tailOffset: 0
    property real padding: 12.034188
    required property NotchInk ink
    default property alias content: inside.data
    readonly property rect bodyRect: chrome.bodyRect

    NotchCardShapeItem {
        id: chrome
        objectName: "cardChrome"
        anchors.fill: parent
        direction: shell.direction
        tailOffset: shell.tailOffset
        color: shell.ink.cardFill
        rimColor: shell.ink.glassy ? shell.ink.glassRim : "transparent"
        borderColor: shell.ink.surface.border ? Island.palette.ringTrack : "transparent"
    }

    Item {
        id: inside
        x: chrome.bodyRect.x + shell.padding
        y: chrome.bodyRect.y + shell.padding
        width: Math.max(0, chrome.bodyRect.width - 2 * shell.padding)
        height: Math.max(0, chrome.bodyRect.height - 2 * shell.padding)
        clip: true
    }
}
