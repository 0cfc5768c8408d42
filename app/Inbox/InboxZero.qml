import QtQuick
import Quenlark.Theme

// The right pane when nothing is selected.
Item {
    id: zero
    objectName: "inboxZero"
    property string sentence
    Column {
        anchors.centerIn: parent
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56; height: 56; radius: 28
            color: Qt.rgba(Island.tint.ok.r, Island.tint.ok.g, Island.tint.ok.b, 0.14)
            Symbol { anchors.centerIn: parent; name: "checkmark"; size: 26; weight: 1.4; color: Island.tint.ok }
        }
        Item { width: 1; height: 18 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Nothing needs you")
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: Island.ink.primary
        }
        Item { width: 1; height: 6 }
        Text {
            objectName: "watchingSentence"
            anchors.horizontalCenter: parent.horizontalCenter
            text: zero.sentence
            font.pixelSize: 13
            color: Island.ink.secondary
        }
        Item { width: 1; height: 14 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("New alerts and agents' questions land here.")
            font.pixelSize: 12
            color: Island.ink.tertiary
        }
    }
}
