import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The small capsule that tells that clicking a card opens what it stands
// for: a chevron, and "Open" beside it while the pointer is over the card.
Item {
    id: root
    property bool hovered: false
    property color secondaryInk: Island.palette.textSecondary
    readonly property color ink: hovered ? Island.palette.textPrimary : secondaryInk
    implicitWidth: row.implicitWidth + 2 * 6.769231
    implicitHeight: row.implicitHeight + 2 * 3.760684
    Accessible.name: "Open"

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(Island.palette.textPrimary.r, Island.palette.textPrimary.g, Island.palette.textPrimary.b,
                       root.hovered ? 0.14 : 0)
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.OutBack } }
    }
    Row {
        id: row
        x: 6.769231
        y: 3.760684
        spacing: 3.008547
        Text {
            objectName: "openWord"
            visible: root.hovered
            text: "Open"
            textFormat: Text.PlainText
            color: root.ink
            font: Qt.font({ pixelSize: 9.480715 })
            anchors.verticalCenter: parent.verticalCenter
        }
        KitSymbol {
            name: "chevron.right"
            size: 10.534104
            semibold: true
            color: root.ink
            anchors.verticalCenter: parent.verticalCenter
            transform: Translate { x: root.hovered ? 1.128205 : 0 }
        }
    }
}
