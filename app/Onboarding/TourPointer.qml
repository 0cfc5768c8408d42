import QtQuick
import QtQuick.Window
import Quenlark.Theme

// The tour's pointer over the bar or the island: a ring with ripples and a
// word ("Hover", "Click") set away from the screen edge the surface sits
// on. A floating panel that lets every click through to what lies below.
Window {
    id: window
    objectName: "tourPointer"
    title: "Quenlark tour pointer"
    width: 150
    height: 150
    color: "transparent"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowTransparentForInput
    property string action: "Hover"
    property string edge: "right"
    property bool reduceMotion: false
    // Where the word sits, in this window's coordinates (for the drawn region).
    readonly property rect labelRect: Qt.rect(label.x, label.y, label.width, label.height)

    Item {
        id: centre
        anchors.centerIn: parent
        width: 44
        height: 44

        Repeater {
            model: 2
            Rectangle {
                id: ripple
                required property int index
                property real wave: window.reduceMotion ? 1 : 0
                anchors.centerIn: parent
                width: 44
                height: 44
                radius: 22
                color: "transparent"
                border.width: 2
                border.color: Island.tint.fresh
                scale: 1 + wave
                opacity: 0.9 * (1 - wave)
                SequentialAnimation on wave {
                    running: !window.reduceMotion && window.visible
                    loops: Animation.Infinite
                    PauseAnimation { duration: ripple.index * 800 }
                    NumberAnimation { from: 0; to: 1; duration: 1600; easing.type: Easing.OutCubic }
                }
            }
        }
        // The ring's glow, outside its stroke only: what it points at shows through.
        Repeater {
            model: 3
            Rectangle {
                required property int index
                readonly property real spread: (index + 1) * 2.5
                anchors.centerIn: parent
                width: 44 + 2 * spread
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 2.5
                border.color: Island.tint.fresh
                opacity: 0.8 / (index + 2)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 22
            color: "transparent"
            border.width: 2.5
            border.color: Island.tint.fresh
        }
    }

    Rectangle {
        id: label
        objectName: "pointerLabel"
        readonly property point offset: window.edge === "right" ? Qt.point(-54, 0)
            : window.edge === "left" ? Qt.point(54, 0)
            : window.edge === "top" ? Qt.point(0, 38) : Qt.point(0, -38)
        x: window.width / 2 + offset.x - width / 2
        y: window.height / 2 + offset.y - height / 2
        width: word.implicitWidth + 16
        height: word.implicitHeight + 6
        radius: height / 2
        color: Island.tint.fresh
        Text {
            id: word
            anchors.centerIn: parent
            text: window.action
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.bold: true
            color: "black"
        }
    }
}
