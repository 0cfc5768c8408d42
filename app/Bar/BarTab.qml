import QtQuick
import Quenlark.Bar
import Quenlark.Theme

// The bar panel: folded, a small tab hugging the screen edge with its rest
// dots; expanded, the column with the inbox button and its badge, the agent
// dots and the more button (or the row of more actions). Everything here
// comes from the BarViewModel; the column's controls exist only while it shows.
Item {
    id: root
    required property BarViewModel bar
    readonly property bool vertical: bar.edge === "right" || bar.edge === "left"
    readonly property rect outline: bar.expanded ? bar.columnRect : bar.tabRect

    // The outline springs between tab and column, and along with the layout.
    component Spring: NumberAnimation {
        duration: Island.motion.springDuration
        easing.type: Easing.BezierSpline
        easing.bezierCurve: Island.motion.springCurve
    }

    // Its shadow: black at 0.35 expanded and 0.2 folded, 8 soft, 3 down.
    SoftShadow {
        objectName: "outlineShadow"
        readonly property real reach: 8
        x: surface.x - reach
        y: surface.y - reach + 3
        width: surface.width + 2 * reach
        height: surface.height + 2 * reach
        radius: surface.radius
        blur: reach
        color: Qt.rgba(0, 0, 0, root.bar.expanded ? 0.35 : 0.2)
    }

    // The outline: rounded on the side away from the screen edge.
    Rectangle {
        id: surface
        x: root.outline.x
        y: root.outline.y
        width: root.outline.width
        height: root.outline.height
        Behavior on x { Spring {} }
        Behavior on y { Spring {} }
        Behavior on width { Spring {} }
        Behavior on height { Spring {} }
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

    // Folded: the rest dots, faded in after the outline began to fold (out
    // at once when it expands).
    Item {
        id: tab
        anchors.fill: parent
        opacity: root.bar.expanded ? 0 : 1
        visible: opacity > 0
        Behavior on opacity {
            SequentialAnimation {
                PauseAnimation { duration: root.bar.expanded ? 0 : 120 }
                NumberAnimation { duration: root.bar.expanded ? 60 : 150; easing.type: root.bar.expanded ? Easing.InQuad : Easing.OutQuad }
            }
        }
    Repeater {
        model: root.bar.restDotCenters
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
    }

    // Expanded: the column, faded in once the outline has begun to grow,
    // and out quickly when it folds.
    Item {
        id: column
        anchors.fill: parent
        opacity: root.bar.expanded ? 1 : 0
        visible: opacity > 0
        enabled: root.bar.expanded
        Behavior on opacity {
            SequentialAnimation {
                PauseAnimation { duration: root.bar.expanded ? 100 : 0 }
                NumberAnimation { duration: root.bar.expanded ? 180 : 80; easing.type: root.bar.expanded ? Easing.OutQuad : Easing.InQuad }
            }
        }

        // The hovered part's highlight, cross-faded as the hover moves.
        Rectangle {
            // Where the highlight last was, so it fades out in place.
            readonly property rect hoveredRect: root.bar.hoveredPart === 0 ? root.bar.inboxRect
                                              : root.bar.hoveredPart === 2 ? root.bar.moreRect : Qt.rect(0, 0, 0, 0)
            property rect part
            onHoveredRectChanged: if (hoveredRect.width > 0) part = hoveredRect
            opacity: root.bar.hoveredPart === 0 || root.bar.hoveredPart === 2 ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.InOutQuad } }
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
            hoverEnabled: true
            Accessible.name: root.bar.inboxHelp
            BarToolTip { shown: parent.containsMouse && parent.visible && root.bar.expanded; text: root.bar.inboxHelp; side: sideAwayFrom(root.bar.edge); placer: root.bar }
            Symbol {
                anchors.centerIn: parent
                name: root.bar.inboxSymbol
                size: 18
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
                hoverEnabled: true
                Accessible.name: modelData.help
                BarToolTip { shown: dot.containsMouse && dot.visible && root.bar.expanded; text: dot.modelData.help; side: sideAwayFrom(root.bar.edge); placer: root.bar }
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
            hoverEnabled: true
            Accessible.name: "More"
            BarToolTip { shown: parent.containsMouse && parent.visible && root.bar.expanded; text: "More"; side: sideAwayFrom(root.bar.edge); placer: root.bar }
            Symbol {
                anchors.centerIn: parent
                // Muted, the slashed bell; else the application's own mark.
                name: root.bar.muted ? "bell.slash" : "quenlark"
                size: 17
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
                hoverEnabled: true
                Accessible.name: modelData.help
                BarToolTip { shown: parent.containsMouse && parent.visible && root.bar.expanded; text: parent.modelData.help; side: sideAwayFrom(root.bar.edge); placer: root.bar }
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: Qt.rgba(1, 1, 1, parent.modelData.lit ? 0.16 : 0)
                }
                Symbol {
                    anchors.centerIn: parent
                    name: parent.modelData.symbol
                    size: 17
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
