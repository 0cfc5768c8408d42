import QtQuick
import Quenlark.Bar
import Quenlark.Theme

// The folded bar: a small rounded tab hugging the screen edge, with its
// resting dots. Everything here comes from the BarWindow's view model.
Item {
    id: root
    required property BarWindow bar

    Rectangle {
        x: root.bar.tabRect.x
        y: root.bar.tabRect.y
        width: root.bar.tabRect.width
        height: root.bar.tabRect.height
        radius: Math.min(width, height) / 2
        color: root.bar.surfaceColor
        border.color: Island.fill.windowEdge
        visible: !root.bar.expanded

        Repeater {
            model: root.bar.restDotCenters
            Rectangle {
                required property var modelData
                required property int index
                width: 7
                height: 7
                radius: 3.5
                x: modelData.x - root.bar.tabRect.x - 3.5
                y: modelData.y - root.bar.tabRect.y - 3.5
                color: root.bar.restDotColors.length > index ? root.bar.restDotColors[index] : Island.ink.tertiary
            }
        }
    }

    Rectangle {
        x: root.bar.columnRect.x
        y: root.bar.columnRect.y
        width: root.bar.columnRect.width
        height: root.bar.columnRect.height
        radius: 12
        color: root.bar.surfaceColor
        border.color: Island.fill.windowEdge
        visible: root.bar.expanded

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            text: root.bar.badge > 0 ? root.bar.badge : ""
            textFormat: Text.PlainText
            color: Island.ink.primary
            font: Island.font.caption
        }
    }
}
