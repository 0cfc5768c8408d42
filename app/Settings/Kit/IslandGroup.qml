import QtQuick
import Quenlark.Theme

// The rounded group ground: radius 12, filled, with a 1-point edge inside.
Rectangle {
    property color fill: Island.fill.group
    property color edge: Island.fill.groupEdge
    radius: 12
    color: fill
    border.width: 1
    border.color: edge
}
