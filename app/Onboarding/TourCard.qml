import QtQuick
import Quenlark.Onboarding
import Quenlark.Settings
import Quenlark.Theme

// The tour's card: the step's mark, title and message, at two steps the
// pretend monitor form, and the footer with the progress, Back and the
// step's own button. Return presses the primary button where it is the
// default.
Item {
    id: card
    objectName: "tourCard"
    required property TourController tour
    // Inside the settings or Inbox window a step's move may swap that
    // window's page: it waits until the click has been delivered there.
    property bool deferred: false
    function act(move) {
        if (deferred)
            Qt.callLater(move)
        else
            move()
    }
    width: 340
    height: column.implicitHeight + 36 + 20
    visible: tour.step !== 0

    readonly property color tintColor: ({ orange: Island.tint.orange, graphite: Island.tint.graphite, purple: Island.tint.purple,
                                          blue: Island.tint.blue, green: Island.tint.green, red: Island.tint.red,
                                          teal: Island.tint.teal })[tour.tint] || Island.tint.orange

    // The card's surface: black with a soft top light and a thin edge.
    Rectangle {
        anchors.fill: parent
        anchors.margins: 10
        radius: 20
        color: "black"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.07, 0.07, 0.07, 1) }
            GradientStop { position: 0.5; color: "black" }
        }
    }

    Column {
        id: column
        x: 28; y: 28
        width: 320 - 36
        spacing: 0
        Row {
            width: parent.width
            spacing: 10
            Rectangle {
                width: 26; height: 26; radius: 7
                color: card.tintColor
                KitSymbol { anchors.centerIn: parent; name: card.tour.symbol; size: 12; semibold: true; color: "white" }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: card.tour.isDone ? "TOUR COMPLETE" : "TOUR"
                textFormat: Text.PlainText
                font.pixelSize: 11; font.weight: Font.DemiBold; font.letterSpacing: 0.6
                color: Island.ink.tertiary
                width: parent.width - 36 - skip.width - 10
            }
            Text {
                id: skip
                objectName: "tourSkip"
                visible: !card.tour.isDone
                anchors.verticalCenter: parent.verticalCenter
                text: "Skip"
                textFormat: Text.PlainText
                font.pixelSize: 12; font.weight: Font.Medium
                color: skipHover.hovered ? Island.ink.secondary : Island.ink.tertiary
                Accessible.role: Accessible.Button
                Accessible.name: "Skip"
                Accessible.description: "End the tour; the demo goes with it"
                HoverHandler { id: skipHover }
                TapHandler { onTapped: card.act(function() { card.tour.skip() }) }
            }
        }
        Item { width: 1; height: 12 }
        Text {
            objectName: "tourTitle"
            width: parent.width
            text: card.tour.title
            textFormat: Text.PlainText
            font.pixelSize: 17; font.weight: Font.DemiBold; font.letterSpacing: -0.2
            color: Island.ink.primary
            wrapMode: Text.WordWrap
        }
        Item { width: 1; height: 5 }
        Text {
            width: parent.width
            text: card.tour.message
            textFormat: Text.PlainText
            font.pointSize: 9.375
            color: Island.ink.secondary
            wrapMode: Text.WordWrap
            lineHeight: 1.15
        }
        Item { width: 1; height: card.tour.showsForm ? 14 : 0 }
        TourMonitorForm {
            visible: card.tour.showsForm
            width: parent.width
            created: card.tour.created
            checking: card.tour.checking
            rows: card.tour.formRows
            provider: card.tour.formProvider
        }
        Item { width: 1; height: 16 }
        Row {
            width: parent.width
            spacing: 8
            Item {
                width: 64; height: 4
                anchors.verticalCenter: parent.verticalCenter
                visible: !card.tour.isDone
                Accessible.role: Accessible.ProgressBar
                Accessible.name: "Step " + (card.tour.progressIndex + 1) + " of 17"
                Rectangle { anchors.fill: parent; radius: 2; color: Island.ink.quaternary }
                Rectangle {
                    width: (card.tour.progressIndex + 1) * 64 / 17; height: 4; radius: 2
                    color: Island.tint.fresh
                    Behavior on width { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
                }
            }
            Item { width: parent.width - 72 - back.width - primary.width - 16 + (card.tour.isDone ? 72 : 0); height: 1 }
            SettingsButton {
                id: back
                objectName: "tourBack"
                visible: card.tour.hasBack
                width: visible ? implicitWidth : 0
                text: "Back"
                size: "small"
                onClicked: card.act(function() { card.tour.back() })
            }
            SettingsButton {
                id: primary
                objectName: "tourPrimary"
                visible: card.tour.primaryTitle !== ""
                width: visible ? implicitWidth : 0
                text: card.tour.primaryTitle
                kind: card.tour.primaryProminent ? "prominent" : "standard"
                size: "small"
                enabled: !(card.tour.stepName === "create" && card.tour.created)
                onClicked: card.act(function() { card.tour.primary() })
            }
        }
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        context: Qt.WindowShortcut
        enabled: card.tour.primaryProminent && primary.enabled && primary.visible
        onActivated: card.act(function() { card.tour.primary() })
    }
}
