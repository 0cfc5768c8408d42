import QtQuick
import Quenlark.Theme

// A 1-point separator inset from the leading edge.
Item {
    property real leading: 14
    implicitHeight: 1
    Rectangle {
        x: parent.leading
        width: parent.width - parent.leading
        height: 1
        color: Island.fill.separator
    }
}
