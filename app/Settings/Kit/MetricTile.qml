import QtQuick
import Quenlark.Theme

// A grouped tile: caption, a large tinted figure and an optional detail.
Item {
    id: root
    property string label
    property string value
    property string detail
    property color tint: Island.ink.primary
    implicitHeight: column.implicitHeight + 28
    implicitWidth: 160
    Accessible.name: label + " " + value
    IslandGroup { anchors.fill: parent }
    Column {
        id: column
        x: 14; y: 14
        width: parent.width - 28
        spacing: 6
        Text { text: root.label; textFormat: Text.PlainText; font: Island.font.caption; color: Island.ink.secondary }
        Text {
            width: parent.width
            text: root.value
            textFormat: Text.PlainText
            font: Island.font.metric
            color: root.tint
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 17
            elide: Text.ElideRight
        }
        Text {
            visible: root.detail !== ""
            text: root.detail
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Island.ink.tertiary
        }
    }
}
