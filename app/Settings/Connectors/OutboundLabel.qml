import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The label of a button that leaves the application: its title and an
// up-right arrow.
Row {
    id: root
    property string title
    property color color: Island.ink.primary
    property font font: Qt.font({ pixelSize: 12, weight: Font.Medium })
    spacing: 4
    Text { text: root.title; textFormat: Text.PlainText; font: root.font; color: root.color; anchors.verticalCenter: parent.verticalCenter }
    KitSymbol { name: "arrow.up.right"; size: 9; color: root.color; anchors.verticalCenter: parent.verticalCenter }
}
