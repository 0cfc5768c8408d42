import QtQuick
import Quenlark.Agents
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
        surface: root.island.surface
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
        color: rootInk.islandFill
        Behavior on x { enabled: !root.reduceMotion; Unfolding {} }
        Behavior on y { enabled: !root.reduceMotion; Unfolding {} }
        Behavior on width { enabled: !root.reduceMotion; Unfolding {} }
        Behavior on height { enabled: !root.reduceMotion; Unfolding {} }
    }

    // One view per cell id: a cell keeps its view while it stays, is drawn
    // again only when its own look changes, and fades in when added and out
    // (listed as leaving) when taken away, tucked towards the screen edge.
    Repeater {
        id: cells
        model: root.island.cellList
        delegate: ProviderCell {
            id: cell
            required property string cellId
            required property point centre
            required property bool leaving
            property bool arrived: false
            Component.onCompleted: Qt.callLater(() => { cell.arrived = true })
            readonly property bool shown: root.open && arrived && !leaving
            objectName: "cell-" + cellId
            ink: rootInk
            motion: root.motion && shown
            reduceMotion: root.reduceMotion
            dashedWeekly: root.island.weeklyRingDashed
            headlineRoom: (root.edge === "left" || root.edge === "right")
                          ? Math.max(root.island.bodyRect.width / Math.max(root.island.sizeScale, 0.1) - 8, 36) : 0
            scale: root.island.sizeScale
            transformOrigin: Item.Top
            x: centre.x - width / 2 + (shown ? 0 : root.foldedSlide.x)
            y: centre.y - 22 * scale + (shown ? 0 : root.foldedSlide.y)
            opacity: shown ? 1 : 0
            visible: opacity > 0
            enabled: shown
            // Unfolding staggers the cells; folding and leaving do not wait.
            readonly property int wait: shown ? cell.look.delay * 1000 : 0
            Behavior on opacity {
                enabled: !root.reduceMotion
                SequentialAnimation {
                    PauseAnimation { duration: cell.wait }
                    NumberAnimation { duration: Motion.contents.duration; easing.type: Motion.contents.type; easing.bezierCurve: Motion.contents.curve }
                }
            }
            Behavior on x {
                enabled: !root.reduceMotion
                SequentialAnimation {
                    PauseAnimation { duration: cell.wait }
                    NumberAnimation { duration: Motion.contents.duration; easing.type: Motion.contents.type; easing.bezierCurve: Motion.contents.curve }
                }
            }
            Behavior on y {
                enabled: !root.reduceMotion
                SequentialAnimation {
                    PauseAnimation { duration: cell.wait }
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
        surface: rootInk.islandFill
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
        surface: rootInk.islandFill
        reduceMotion: root.reduceMotion
        x: root.island.moveCentre.x - width / 2
        y: root.island.moveCentre.y - height / 2
        scale: root.island.sizeScale * (root.open ? 1 : 1.5921052631578947)
        opacity: root.open && root.island.showsMoveHandle ? 1 : 0
        visible: root.island.showsMoveHandle && opacity > 0
        Behavior on scale { enabled: !root.reduceMotion; EndMotion {} }
        Behavior on opacity { enabled: !root.reduceMotion; EndMotion {} }
    }

    // How the island moves, while the pointer rests on the handle.
    Rectangle {
        objectName: "moveHint"
        readonly property rect frame: root.island.moveHintRect
        x: frame.x
        y: frame.y
        width: frame.width
        height: frame.height
        radius: height / 2
        color: rootInk.cardFill
        opacity: frame.width > 0 ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { enabled: !root.reduceMotion; NumberAnimation { duration: 160 } }
        Text {
            anchors.centerIn: parent
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: root.island.moveHint
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Island.palette.textPrimary
        }
        Accessible.role: Accessible.StaticText
        Accessible.name: root.island.moveHint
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

    // At most one card beside the island; the view model chooses it. Each
    // frame keeps its card while it fades out.
    NotchCardFrame {
        id: tooltip
        objectName: "tooltip"
        shown: root.island.card === "tooltip" && root.island.tooltipRect.width > 0
        frame: root.island.tooltipRect
        slide: root.cardSlide
        direction: root.island.cardDirection
        glides: !root.reduceMotion
        property var look: ({})
        Binding on look {
            when: tooltip.shown
            value: root.island.tooltipCard
            restoreMode: Binding.RestoreNone
        }
        TooltipShell {
            x: tooltip.inner.x
            y: tooltip.inner.y
            width: tooltip.inner.width
            height: tooltip.inner.height
            fill: rootInk.cardFill
            rimColor: rootInk.glassy ? rootInk.glassRim : "transparent"
            reduceTransparency: rootInk.surface.border === true
            direction: tooltip.direction
            tailOffset: root.island.tooltipTailOffset
            // A tap that no control of the card takes opens the cell.
            MouseArea {
                objectName: "tooltipOpen"
                width: parent.width
                height: parent.height
                onClicked: root.island.openCard()
            }
            TooltipContent {
                width: parent.width
                ink: rootInk
                card: tooltip.look
                island: root.island
                cardHovered: root.island.hoveringCard
            }
        }
    }

    NotchCardFrame {
        id: resetFrame
        objectName: "resetCard"
        shown: root.island.resetCard.shown === true
        frame: root.island.resetCard.rect ?? Qt.rect(0, 0, 0, 0)
        slide: root.cardSlide
        direction: root.island.cardDirection
        glides: !root.reduceMotion
        property var card: ({})
        Binding on card { when: resetFrame.shown; value: root.island.resetCard; restoreMode: Binding.RestoreNone }
        // Fitted after the change that showed it, not inside it.
        function fit() { if (shown) root.island.fitResetCard(resetContent.wantedHeight) }
        onShownChanged: Qt.callLater(fit)
        ResetCard {
            id: resetContent
            x: resetFrame.inner.x
            y: resetFrame.inner.y
            width: resetFrame.inner.width
            height: resetFrame.inner.height
            ink: rootInk
            fill: rootInk.cardFill
            rimColor: rootInk.glassy ? rootInk.glassRim : "transparent"
            reduceTransparency: rootInk.surface.border === true
            card: resetFrame.card
            direction: resetFrame.direction
            tailOffset: resetFrame.card.tailOffset ?? 0
            onDismissed: root.island.dismissResetAlert()
            onWantedHeightChanged: Qt.callLater(resetFrame.fit)
        }
    }

    // The agent card opens staged at its start size (no glide), then widens
    // and follows its content's height.
    NotchCardFrame {
        id: agentFrame
        objectName: "agentCardFrame"
        shown: root.agentCard !== null && root.island.card === "agent"
        frame: root.island.agentCardRect
        slide: root.cardSlide
        direction: root.island.cardDirection
        glides: !root.reduceMotion && !root.island.agentCardStaged
        TooltipShell {
            x: agentFrame.inner.x
            y: agentFrame.inner.y
            width: agentFrame.inner.width
            height: agentFrame.inner.height
            fill: rootInk.cardFill
            rimColor: rootInk.glassy ? rootInk.glassRim : "transparent"
            reduceTransparency: rootInk.surface.border === true
            padding: 0
            direction: agentFrame.direction
            tailOffset: root.island.agentCardTailOffset
            Loader {
                id: agentContent
                objectName: "agentCard"
                active: agentFrame.shown || agentFrame.visible
                sourceComponent: root.agentCard
                width: parent.width
                height: parent.height
                onLoaded: if (item.hasOwnProperty("island")) item.island = root.island
                // Built for the session that shows now; a close that comes
                // after the model moved on to another session changes nothing.
                property var builtFor: ({})
                Binding on builtFor { when: agentFrame.shown; value: root.island.agentCardSession; restoreMode: Binding.RestoreNone }
                Connections {
                    target: agentContent.item
                    ignoreUnknownSignals: true
                    function onCloseRequested() {
                        root.island.closeAgentCard(agentContent.builtFor.cellId ?? "", agentContent.builtFor.sessionId ?? "")
                    }
                }
                function fit() { if (agentFrame.shown && implicitHeight > 0) root.island.fitAgentCard(implicitHeight) }
                onImplicitHeightChanged: Qt.callLater(fit)
            }
        }
    }
}
