import QtQuick
import Quenlark.Theme

// What every help text looks like: its words on the theme's tooltip plate,
// wrapped at the theme's widest.
Rectangle {
    id: face
    property string text
    implicitWidth: Math.ceil(label.implicitWidth) + 2 * Island.tooltip.paddingX
    implicitHeight: Math.ceil(label.implicitHeight) + 2 * Island.tooltip.paddingY
    width: implicitWidth
    height: implicitHeight
    radius: Island.tooltip.radius
    color: Island.tooltip.fill
    border.color: Island.tooltip.edge
    Text {
        id: label
        x: Island.tooltip.paddingX
        y: Island.tooltip.paddingY
        width: Math.min(implicitWidth, Island.tooltip.maxWidth - 2 * Island.tooltip.paddingX)
        text: face.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Island.tooltip.fontPixelSize
        color: Island.tooltip.text
    }
}
