import QtQuick
import Quenlark.Bar
import Quenlark.Theme

// The bar panel: folded, a small tab hugging the screen edge with its rest
// dots; expanded, the column with the inbox button and its badge, the agent
// dots and the more button (or the row of more actions). Everything here
// comes from the BarWindow; the column's controls exist only while it shows.
Item {
    id: root
    required property BarWindow bar
    readonly property bool vertical: bar.edge === "right" || bar.edge === "left"
    readonly property rect outline: bar.expanded ? bar.columnRect : bar.tabRect

    // The outline: rounded on the side away from the screen edge.
    Rectangle {
        id: surface
        x: root.outline.x
        y: root.outline.y
        width: root.outline.width
        height: root.outline.height
        radius: Math.min(20, Math.min(width, height) / 2)
        color: root.bar.surfaceColor
        border.color: Qt.rgba(1, 1, 1, root.bar.expanded ? 0.1 : 0.06)
        // Square corners against the screen edge.
        Rectangle {
            color: root.bar.surfaceColor
            x: root.bar.edge === "right" ? parent.width - width : 0
            y: root.bar.edge === "bottom" ? parent.height - height : 0
            width: root.vertical ? parent.radius : parent.width
            height: root.vertical ? parent.height : parent.radius
        }
    }

    // Folded: the rest dots.
    Repeater {
        model: root.bar.expanded ? [] : root.bar.restDotCenters
        Rectangle {
            required property var modelData
            required property int index
            width: 7
            height: 7
            radius: 3.5
            x: modelData.x - 3.5
            y: modelData.y - 3.5
            color: root.bar.restDotColors.length > index ? root.bar.restDotColors[index] : Island.ink.quaternary
        }
    }

    // Expanded: the column.
    Item {
        id: column
        anchors.fill: parent
        visible: root.bar.expanded
        enabled: visible

        // The hovered part's highlight.
        Rectangle {
            readonly property rect part: root.bar.hoveredPart === 0 ? root.bar.inboxRect
                                       : root.bar.hoveredPart === 2 ? root.bar.moreRect : Qt.rect(0, 0, 0, 0)
            visible: root.bar.hoveredPart === 0 || root.bar.hoveredPart === 2
            x: part.x + 4
            y: part.y + 4
            width: part.width - 8
            height: part.height - 8
            radius: 12
            color: Island.fill.hover
        }

        Repeater {
            model: root.bar.seams
            Rectangle {
                required property var modelData
                x: modelData.x
                y: modelData.y
                width: modelData.width
                height: modelData.height
                color: Qt.rgba(1, 1, 1, 0.1)
            }
        }

        // The inbox button and its count.
        MouseArea {
            objectName: "inboxButton"
            x: root.bar.inboxRect.x
            y: root.bar.inboxRect.y
            width: root.bar.inboxRect.width
            height: root.bar.inboxRect.height
            onClicked: root.bar.openInbox()
            Accessible.name: root.bar.inboxHelp
            Text {
                anchors.centerIn: parent
                text: root.bar.inboxSymbol
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.Medium
                color: Island.palette.textPrimary
                opacity: root.bar.hoveredPart === 0 ? 1 : 0.82
            }
            Rectangle {
                objectName: "badge"
                visible: root.bar.badgeText !== ""
                width: Math.max(17, count.implicitWidth + 8)
                height: 17
                radius: 8.5
                color: root.bar.countColor
                x: root.bar.edge === "right" ? -5 : parent.width - width + 5
                y: root.bar.edge === "top" ? parent.height - height + 4 : -4
                Text {
                    id: count
                    anchors.centerIn: parent
                    text: root.bar.badgeText
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.bold: true
                    color: "white"
                }
            }
        }

        // One dot per agent.
        Repeater {
            model: root.bar.agentDots
            MouseArea {
                id: dot
                required property var modelData
                required property int index
                objectName: "agentDot"
                x: modelData.center.x - 20
                y: modelData.center.y - 10
                width: 40
                height: 20
                onClicked: root.bar.openAgentAt(index)
                Accessible.name: modelData.help
                Rectangle {
                    anchors.centerIn: parent
                    width: 9
                    height: 9
                    radius: 4.5
                    color: dot.modelData.color
                    SequentialAnimation on opacity {
                        running: dot.modelData.working && root.bar.expanded
                        loops: Animation.Infinite
                        NumberAnimation { to: 0.35; duration: 900; easing.type: Easing.InOutQuad }
                        NumberAnimation { to: 1; duration: 900; easing.type: Easing.InOutQuad }
                    }
                }
            }
        }

        // The more button, or the row of more actions.
        MouseArea {
            objectName: "moreButton"
            visible: !root.bar.moreOpen
            enabled: visible
            x: root.bar.moreRect.x
            y: root.bar.moreRect.y
            width: root.bar.moreRect.width
            height: root.bar.moreRect.height
            onClicked: root.bar.openMore()
            Accessible.name: "More"
            Text {
                anchors.centerIn: parent
                text: root.bar.muted ? root.bar.glyph("bell.slash") : root.bar.glyph("ellipsis")
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.Medium
                color: Island.palette.textPrimary
                opacity: root.bar.hoveredPart === 2 ? 1 : 0.82
            }
            Rectangle {
                visible: root.bar.notices
                width: 8
                height: 8
                radius: 4
                color: Island.palette.watch
                x: parent.width - width - 2
                y: 2
            }
        }
        Repeater {
            model: root.bar.moreOpen ? root.bar.moreActions : []
            MouseArea {
                required property var modelData
                required property int index
                objectName: "more-" + modelData.name
                x: modelData.center.x - 16
                y: modelData.center.y - 16
                width: 32
                height: 32
                onClicked: root.bar.choose(index)
                Accessible.name: modelData.help
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: Qt.rgba(1, 1, 1, parent.modelData.lit ? 0.16 : 0)
                }
                Text {
                    anchors.centerIn: parent
                    text: parent.modelData.glyph
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: Island.palette.textPrimary
                    opacity: 0.88
                }
                Rectangle {
                    visible: parent.modelData.notice
                    width: 7
                    height: 7
                    radius: 3.5
                    color: Island.palette.watch
                    x: parent.width - width
                }
            }
        }
    }
}
