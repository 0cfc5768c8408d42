import QtQuick

// The dark floating label beside a row of the collapsed sidebar, its tail
// pointing back at the row; it takes no clicks and is never cut.
Item {
    id: root
    property string text
    width: 0
    height: bubble.height
    z: 50
    enabled: false
    Canvas {
        id: tail
        x: 10
        width: 7; height: 16
        anchors.verticalCenter: parent.verticalCenter
        onPaint: {
            const ctx = getContext("2d")
            ctx.fillStyle = Qt.rgba(0.17, 0.17, 0.17, 1)
            ctx.beginPath(); ctx.moveTo(0, 8); ctx.lineTo(7, 0); ctx.lineTo(7, 16); ctx.closePath(); ctx.fill()
        }
    }
    Rectangle {
        id: bubble
        anchors.left: tail.right
        anchors.verticalCenter: parent.verticalCenter
        width: label.implicitWidth + 20
        height: label.implicitHeight + 12
        radius: 8
        color: Qt.rgba(0.17, 0.17, 0.17, 1)
        Text {
            id: label
            anchors.centerIn: parent
            text: root.text
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: "white"
        }
    }
}
