import QtQuick
import Quenlark.Theme
import Quenlark.Notch

// Everything the island's panel shows, in the panel's own coordinates: the
// body with its cells, the settings orb and the move handle at its ends, the
// ears beside a folded hardware notch, and at most one card. The view model
// decides every position and every choice; this file places and animates.
// Endless animations run only while the island is unfolded, shown and
// motion is not reduced (`motion`).
Item {
    id: root
    required property NotchViewModel island
    // The agent card's content, installed by whoever builds agent cards; it
    // is given the view model as `island`.
    property Component agentCard: null
    readonly property bool open: island.expanded
    readonly property bool reduceMotion: island.reduceMotion
    readonly property bool motion: open && visible && !reduceMotion
    readonly property string edge: island.edge
    readonly property real slideLength: 10.529915
    readonly property point foldedSlide: edge === "right" ? Qt.point(slideLength, 0)
                                       : edge === "left" ? Qt.point(-slideLength, 0)
                                       : edge === "top" ? Qt.point(0, -slideLength) : Qt.point(0, slideLength)
    readonly property point shadowOffset: edge === "right" ? Qt.point(-4, 0)
                                        : edge === "left" ? Qt.point(4, 0)
                                        : edge === "top" ? Qt.point(0, 4) : Qt.point(0, -4)
    readonly property point cardSlide: edge === "right" ? Qt.point(9.025641, 0)
                                     : edge === "left" ? Qt.point(-9.025641, 0)
                                     : edge === "top" ? Qt.point(0, -9.025641) : Qt.point(0, 9.025641)

    NotchInk {
        id: rootInk
        accent: root.island.accentColor
    }

    component Unfolding: NumberAnimation {
        duration: Motion.unfold.duration
        easing.type: Motion.unfold.type
        easing.bezierCurve: Motion.unfold.curve
    }

    NotchShapeItem {
        id: shadow
        objectName: "shadow"
        readonly property real margin: 8
        x: body.x - margin + root.shadowOffset.x
        y: body.y - margin + root.shadowOffset.y
        width: body.width + 2 * margin
        height: body.height + 2 * margin
        blur: margin
        edge: root.edge
        color: "black"
        opacity: root.open ? 0.3 : 0
        visible: opacity > 0
        Behavior on opacity { enabled: !root.reduceMotion; Unfolding {} }
    }

    NotchShapeItem {
        id: body
        objectName: "body"
        x: root.island.bodyRect.x
        y: root.island.bodyRect.y
        width: root.island.bodyRect.width
        height: root.island.bodyRect.height
        edge: root.edge
        joining: root.island.joining
        color: Island.palette.notch
        Behavior on x { enabled: !root.reduceMotion; Unfolding {} }
        Behavior on y { enabled: !root.reduceMotion; Unfolding {} }
        Behavior on width { enabled: !root.reduceMotion; Unfolding {} }
        Behavior on height { enabled: !root.reduceMotion; Unfolding {} }
    }

    Repeater {
        id: cells
        model: root.island.cellCount
        delegate: ProviderCell {
            id: cell
            required property int index
            objectName: "cell-" + look.id
            look: { root.island.cellCount; return root.island.cellLook(index) }
            ink: rootInk
            motion: root.motion
            reduceMotion: root.reduceMotion
            dashedWeekly: root.island.weeklyRingDashed
            readonly property point centre: { root.island.cellCount; return root.island.ringCentre(index) }
            scale: root.island.sizeScale
            transformOrigin: Item.Top
            x: centre.x - width / 2 + (root.open ? 0 : root.foldedSlide.x)
            y: centre.y - 22 * scale + (root.open ? 0 : root.foldedSlide.y)
            opacity: root.open ? 1 : 0
            visible: opacity > 0
            enabled: root.open
            Behavior on opacity {
                enabled: !root.reduceMotion
                SequentialAnimation {
                    PauseAnimation { duration: root.open ? cell.look.delay * 1000 : 0 }
                    NumberAnimation { duration: Motion.contents.duration; easing.type: Motion.contents.type; easing.bezierCurve: Motion.contents.curve }
                }
            }
            Behavior on x {
                enabled: !root.reduceMotion
                SequentialAnimation {
                    PauseAnimation { duration: root.open ? cell.look.delay * 1000 : 0 }
                    NumberAnimation { duration: Motion.contents.duration; easing.type: Motion.contents.type; easing.bezierCurve: Motion.contents.curve }
                }
            }
            Behavior on y {
                enabled: !root.reduceMotion
                SequentialAnimation {
                    PauseAnimation { duration: root.open ? cell.look.delay * 1000 : 0 }
                    NumberAnimation { duration: Motion.contents.duration; easing.type: Motion.contents.type; easing.bezierCurve: Motion.contents.curve }
                }
            }

            // The divider sits centred in the gap before its cell.
            Rectangle {
                objectName: "divider"
                visible: cell.look.divider
                readonly property bool side: root.edge === "right" || root.edge === "left"
                width: side ? 26.4 : 1.504274
                height: side ? 1.504274 : 26.4
                radius: Math.min(width, height) / 2
                color: Island.palette.ringTrack
                x: side ? (cell.width - width) / 2 : -10 - width / 2
                y: side ? -10 - height / 2 : 8.8
            }
        }
    }

    component EndMotion: SequentialAnimation {
        PauseAnimation { duration: root.open ? root.island.orbDelay * 1000 : 0 }
        NumberAnimation {
            duration: root.open ? Motion.contents.duration : Motion.merge.duration
            easing.type: root.open ? Motion.contents.type : Motion.merge.type
            easing.bezierCurve: root.open ? Motion.contents.curve : Motion.merge.curve
        }
    }

    NotchEndControl {
        id: orb
        objectName: "orb"
        hovered: root.island.hoveringSettings
        arc: root.island.orbArc
        spins: root.island.settingsSpins
        glyph: "gearshape"
        turnPerSpin: 360
        reduceMotion: root.reduceMotion
        x: root.island.orbCentre.x - width / 2
        y: root.island.orbCentre.y - height / 2
        scale: root.island.sizeScale * (root.open ? 1 : 1.5921052631578947)
        opacity: root.open ? 1 : 0
        visible: opacity > 0
        Behavior on scale { enabled: !root.reduceMotion; EndMotion {} }
        Behavior on opacity { enabled: !root.reduceMotion; EndMotion {} }
        TapHandler {
            enabled: root.open
            onTapped: root.island.tapSettings()
        }
    }

    NotchEndControl {
        id: handle
        objectName: "moveHandle"
        hovered: root.island.hoveringMove || root.island.moving
        armed: root.island.moving
        showsArmedRing: true
        arc: root.island.moveArc
        spins: root.island.moveSpins
        glyph: root.island.moving ? "hand.draw.fill" : "hand.draw"
        turnPerSpin: 90
        reduceMotion: root.reduceMotion
        x: root.island.moveCentre.x - width / 2
        y: root.island.moveCentre.y - height / 2
        scale: root.island.sizeScale * (root.open ? 1 : 1.5921052631578947)
        opacity: root.open && root.island.showsMoveHandle ? 1 : 0
        visible: root.island.showsMoveHandle && opacity > 0
        Behavior on scale { enabled: !root.reduceMotion; EndMotion {} }
        Behavior on opacity { enabled: !root.reduceMotion; EndMotion {} }
    }

    NotchEars {
        id: ears
        objectName: "ears"
        badge: root.island.ears
        visible: opacity > 0
        opacity: badge.shown ? 1 : 0
        // At the top centre, over the hardware notch, at its point size
        // whatever the island's scale.
        x: body.x + body.width / 2 - width / 2
        y: 0
        Behavior on opacity { enabled: !root.reduceMotion; NumberAnimation { duration: 160 } }
    }

    // At most one card beside the island; the view model chooses it.
    Rectangle {
        id: tooltip
        objectName: "tooltip"
        readonly property var look: { root.island.cellCount; return root.island.hoveredIndex >= 0 ? root.island.cellLook(root.island.hoveredIndex) : ({}) }
        visible: root.island.card === "tooltip" && root.island.tooltipRect.width > 0
        x: root.island.tooltipRect.x
        y: root.island.tooltipRect.y
        width: root.island.tooltipRect.width
        height: root.island.tooltipRect.height
        radius: 14
        color: Qt.rgba(0.04, 0.04, 0.045, 0.97)
        border.color: Qt.rgba(1, 1, 1, 0.08)
        Behavior on x { enabled: !root.reduceMotion; NumberAnimation { duration: Motion.glide.duration; easing.type: Motion.glide.type; easing.bezierCurve: Motion.glide.curve } }
        Behavior on y { enabled: !root.reduceMotion; NumberAnimation { duration: Motion.glide.duration; easing.type: Motion.glide.type; easing.bezierCurve: Motion.glide.curve } }
        Text {
            x: 14
            y: 12
            width: parent.width - 28
            text: tooltip.look.name ?? ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Island.palette.textPrimary
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Text {
            x: 14
            y: 32
            width: parent.width - 28
            text: tooltip.look.text ?? ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Island.palette.readableTooltipTextSecondary
            font.pixelSize: 12
        }
    }

    Loader {
        objectName: "agentCard"
        active: root.agentCard !== null && root.island.card === "agent"
        sourceComponent: root.agentCard
        x: root.island.agentCardRect.x
        y: root.island.agentCardRect.y
        width: root.island.agentCardRect.width
        height: root.island.agentCardRect.height
        onLoaded: if (item.hasOwnProperty("island")) item.island = root.island
    }
}
