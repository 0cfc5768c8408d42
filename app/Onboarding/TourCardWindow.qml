import QtQuick
import QtQuick.Window
import Quenlark.Bar
import Quenlark.Onboarding
import Quenlark.Theme

// The floating window of the tour's card, beside the bar: on top of other
// windows, without a frame, not in the taskbar.
Window {
    id: window
    required property TourController tour
    title: "Quenlark tour"
    width: 340
    // Grows with the card (the steps with the monitor form are taller).
    height: Math.max(250, card.height)
    color: "transparent"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint

    TourCard {
        id: card
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        tour: window.tour
    }
    // Without a compositor the window is cut to the card's rounded surface
    // (inset 10, radius 20 in TourCard): its transparent margin and corners
    // would show black.
    PanelShape {
        target: window
        rect: Qt.rect(card.x + 10, card.y + 10, card.width - 20, card.height - 20)
        radius: 20
    }
}
