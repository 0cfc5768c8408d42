import QtQuick
import Quenlark.Theme

// A centred panel for an empty list: tile, title, message and actions.
Column {
    id: root
    property string symbol
    property color tint: Island.tint.graphite
    property string title
    property string message
    default property alias actions: actionRow.data
    spacing: 0
    SymbolTile { anchors.horizontalCenter: parent.horizontalCenter; size: 56; symbol: root.symbol; color: root.tint }
    Item { width: 1; height: 18 }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 17
        font.weight: Font.DemiBold
        color: Island.ink.primary
    }
    Item { width: 1; height: 6 }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(380, implicitWidth)
        text: root.message
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Island.ink.secondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    Item { width: 1; height: 20 }
    Row { id: actionRow; anchors.horizontalCenter: parent.horizontalCenter; spacing: 8 }
}
