import QtQuick
import Quenlark.Theme

// The dark inset look of wells, lists and code blocks.
Rectangle {
    radius: 8
    color: Island.fill.inset
    border.width: 1
    border.color: Island.fill.insetEdge
}
