import QtQuick
import Quenlark.Theme
import Quenlark.Notch

// One cell: its ring with the press-and-hold feedback over it, and the
// headline under it. Read as one element: the cell's spoken text.
Item {
    id: cell
    required property var look
    required property NotchInk ink
    property bool motion: false
    property bool reduceMotion: false
    property bool dashedWeekly: false
    // The widest the headline may be (0: as wide as it reads); on a side
    // edge the island's breadth, so "45.7 tok/s" shrinks to fit inside it.
    property real headlineRoom: 0
    // Where the ring's centre lies in this item.
    readonly property point ringCentre: Qt.point(width / 2, 22)
    width: 44
    height: 44 + 10.116239316239316 + headline.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: look.spoken

    Item {
        id: gauge
        width: 44
        height: 44
        anchors.horizontalCenter: parent.horizontalCenter

        ProviderRing {
            anchors.fill: parent
            look: cell.look
            ink: cell.ink
            motion: cell.motion
            reduceMotion: cell.reduceMotion
            dashedWeekly: cell.dashedWeekly
        }
        NotchArcItem {
            id: holdArc
            objectName: "holdArc"
            anchors.fill: parent
            inset: 2.9145299145299144
            lineWidth: 5.829059829059829
            color: Island.palette.textPrimary
            property real fill: 0
            from: 0.75
            to: 0.75 + fill
            opacity: cell.look.holding ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
            property bool holding: cell.look.holding
            onHoldingChanged: {
                if (holding) {
                    fill = 0
                    filling.restart()
                }
            }
            NumberAnimation { id: filling; target: holdArc; property: "fill"; from: 0; to: 1; duration: 550 }
        }
        NotchGlyphItem {
            id: confirmation
            objectName: "holdConfirmation"
            width: 27.28
            height: 27.28
            anchors.centerIn: parent
            name: "checkmark.circle.fill"
            color: "black"
            accent: Island.palette.ample
            opacity: 0
            scale: 0.4
        }

        property int holds: cell.look.holds
        onHoldsChanged: {
            pulse.restart()
            confirm.restart()
        }
        SequentialAnimation {
            id: pulse
            NumberAnimation { target: gauge; property: "scale"; to: 1.16; duration: 160; easing.type: Easing.OutBack; easing.overshoot: 1.2 }
            NumberAnimation { target: gauge; property: "scale"; to: 1; duration: 400; easing.type: Easing.OutBack; easing.overshoot: 1.6 }
        }
        ParallelAnimation {
            id: confirm
            SequentialAnimation {
                PropertyAction { target: confirmation; property: "scale"; value: 0.4 }
                NumberAnimation { target: confirmation; property: "scale"; to: 1.1; duration: 220; easing.type: Easing.OutBack }
                NumberAnimation { target: confirmation; property: "scale"; to: 1; duration: 300; easing.type: Easing.InOutCubic }
                NumberAnimation { target: confirmation; property: "scale"; to: 1.25; duration: 250; easing.type: Easing.InOutCubic }
            }
            SequentialAnimation {
                PropertyAction { target: confirmation; property: "opacity"; value: 0 }
                NumberAnimation { target: confirmation; property: "opacity"; to: 1; duration: 120 }
                PauseAnimation { duration: 450 }
                NumberAnimation { target: confirmation; property: "opacity"; to: 0; duration: 200 }
            }
        }
    }

    Text {
        id: headline
        objectName: "headline"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 44 + 10.116239316239316
        width: cell.headlineRoom > 0 ? Math.min(implicitWidth, cell.headlineRoom) : implicitWidth
        horizontalAlignment: Text.AlignHCenter
        fontSizeMode: cell.headlineRoom > 0 ? Text.HorizontalFit : Text.FixedSize
        minimumPixelSize: 8
        text: cell.look.text
        textFormat: Text.PlainText
        color: Island.palette.textPrimary
        font.pixelSize: 14 // 14.22 points, rounded to a whole pixel
        font.weight: Font.DemiBold
    }
}
