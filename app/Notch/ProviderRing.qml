import QtQuick
import Quenlark.Theme
import Quenlark.Notch

// The 44-point gauge of a cell: the track, the headline window's arc in its
// band's tint, the thin weekly ring, the glyph, and the agent activity ring.
// The endless activity rings run only while `motion` is true.
Item {
    id: ring
    required property var look
    required property NotchInk ink
    property bool motion: false
    property bool reduceMotion: false
    property bool dashedWeekly: false
    property real spin: 0
    // The largest forward step of the arc that is drawn without a sweep.
    readonly property real driftStep: 0.25
    width: 44
    height: 44

    readonly property real trackWidth: 5.829059829059829
    readonly property real arcWidth: 3.0085470085470085
    readonly property real weeklyWidth: 1.8803418803418803

    // A refresh shrinks the ring and turns the arc once.
    scale: look.refreshing ? 0.93 : 1
    Behavior on scale {
        enabled: !ring.reduceMotion
        NumberAnimation { duration: Motion.spring(0.3, 0.62).duration; easing.type: Motion.spring(0.3, 0.62).type; easing.bezierCurve: Motion.spring(0.3, 0.62).curve }
    }
    property bool refreshing: look.refreshing
    onRefreshingChanged: if (refreshing && !reduceMotion) spinTurn.restart()
    NumberAnimation {
        id: spinTurn
        target: ring
        property: "spin"
        to: ring.spin + 360
        duration: 950
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.32, 0, 0.14, 1, 1, 1]
    }

    Item {
        objectName: "inner"
        anchors.fill: parent
        opacity: ring.look.staleOpacity

        NotchArcItem {
            objectName: "track"
            anchors.fill: parent
            inset: ring.trackWidth / 2
            lineWidth: ring.trackWidth
            roundCaps: false
            color: Island.palette.ringTrack
        }
        NotchArcItem {
            id: usage
            objectName: "usage"
            visible: ring.look.hasFraction
            anchors.fill: parent
            inset: ring.trackWidth / 2
            lineWidth: ring.arcWidth
            // A new reading sweeps the arc to it; a countdown moving on by a
            // little each republish, or a ring nobody sees, is set at once,
            // so a quiet island draws each ring once per change and no more.
            property real fraction: 0
            readonly property real reading: ring.look.fraction
            Component.onCompleted: fraction = reading
            onReadingChanged: {
                const step = reading - fraction
                if (ring.reduceMotion || !ring.motion || (step >= 0 && step <= ring.driftStep)) {
                    sweep.stop()
                    fraction = reading
                } else {
                    sweep.to = reading
                    sweep.restart()
                }
            }
            NumberAnimation {
                id: sweep
                target: usage
                property: "fraction"
                duration: Motion.reading.duration
                easing.type: Motion.reading.type
                easing.bezierCurve: Motion.reading.curve
            }
            Behavior on color {
                enabled: !ring.reduceMotion
                ColorAnimation { duration: Motion.reading.duration }
            }
        }
        Item {
            objectName: "weekly"
            visible: ring.look.showsWeekly
            readonly property real radius: ring.look.weekly === 2 ? 24.444444444444443 : 10.52991452991453
            width: 2 * radius + 4
            height: width
            anchors.centerIn: parent
            NotchArcItem {
                anchors.fill: parent
                inset: 2
                lineWidth: ring.weeklyWidth
                roundCaps: false
                dashOn: ring.dashedWeekly ? 4 : 0
                dashOff: ring.dashedWeekly ? 2 : 0
                color: Island.palette.ringTrack
                opacity: 0.7
            }
            NotchArcItem {
                anchors.fill: parent
                inset: 2
                lineWidth: ring.weeklyWidth
                roundCaps: !ring.dashedWeekly
                dashOn: ring.dashedWeekly ? 4 : 0
                dashOff: ring.dashedWeekly ? 2 : 0
                from: 0.75
                to: 0.75 + ring.look.weeklyFraction
                color: ring.ink.of(ring.look.weeklyTint)
                opacity: 0.8
            }
        }
        NotchGlyphItem {
            objectName: "glyph"
            width: 17.299145299145298
            height: width
            anchors.centerIn: parent
            name: ring.look.glyph
            agents: ring.look.agents ?? []
            color: ring.look.glyphColor.valid ? ring.look.glyphColor : Island.palette.textPrimary
            opacity: ring.look.glyphOpacity
        }
    }

    // The agent's activity, not dimmed with a stale reading.
    NotchArcItem {
        id: dots
        objectName: "spinningArc"
        visible: ring.look.activity === "spinning"
        anchors.fill: parent
        inset: 8.461538461538462
        lineWidth: 2.068376068376068
        dashOn: 0.01
        dashOff: 4.55042735042735
        color: Island.palette.textPrimary
        RotationAnimator on rotation {
            objectName: "turn"
            from: 0
            to: 360
            duration: 1100
            loops: Animation.Infinite
            running: dots.visible && ring.motion
        }
    }
    NotchShimmerItem {
        objectName: "shimmer"
        visible: ring.look.activity === "shimmer"
        anchors.fill: parent
        inset: 8.461538461538462
        color: ring.ink.of(ring.look.activityTint)
        period: ring.look.activityPeriod > 0 ? ring.look.activityPeriod : 1.4
        breathes: ring.look.activityBreathes
        running: visible && ring.motion
    }
}
