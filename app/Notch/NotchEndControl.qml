import QtQuick
import Quenlark.Theme
import Quenlark.Notch

// The settings orb and the move handle share this look: at rest a quarter
// arc hugging the island's outer corner, on hover a disc with a glyph that
// turns with every spin, and a short pulse when the spin count changes.
Item {
    id: control
    property bool hovered: false
    property bool armed: false
    property bool showsArmedRing: false
    property var arc: ({ from: 0, to: 0.25 })
    property real arcRadius: 28.581197
    property int spins: 0
    property real turnPerSpin: 360
    property string glyph: "gearshape"
    property bool reduceMotion: false
    // The island's surface colour: solid, or its glass.
    property color surface: Island.palette.notch
    readonly property real band: 6.769231
    readonly property var hoverSpring: Motion.spring(0.36, 0.7)
    readonly property var spinSpring: Motion.spring(0.55, 0.72)
    readonly property var armSpring: Motion.spring(0.4, 0.68)
    width: 2 * arcRadius + band
    height: width

    NotchArcItem {
        objectName: "restingArc"
        anchors.centerIn: parent
        width: 2 * control.arcRadius + control.band
        height: width
        inset: control.band / 2
        lineWidth: control.band
        from: control.arc.from
        to: control.arc.to
        color: control.surface
        opacity: control.hovered ? 0 : 1
        scale: control.hovered ? 0.86 : 1
        Behavior on opacity { enabled: !control.reduceMotion; NumberAnimation { duration: control.hoverSpring.duration; easing.type: control.hoverSpring.type; easing.bezierCurve: control.hoverSpring.curve } }
        Behavior on scale { enabled: !control.reduceMotion; NumberAnimation { duration: control.hoverSpring.duration; easing.type: control.hoverSpring.type; easing.bezierCurve: control.hoverSpring.curve } }
    }
    NotchArcItem {
        objectName: "disc"
        anchors.centerIn: parent
        width: 46.632479
        height: width
        filled: true
        color: control.surface
        opacity: control.hovered ? 1 : 0
        scale: control.hovered ? 1 : 1.1
        Behavior on opacity { enabled: !control.reduceMotion; NumberAnimation { duration: control.hoverSpring.duration; easing.type: control.hoverSpring.type; easing.bezierCurve: control.hoverSpring.curve } }
        Behavior on scale { enabled: !control.reduceMotion; NumberAnimation { duration: control.hoverSpring.duration; easing.type: control.hoverSpring.type; easing.bezierCurve: control.hoverSpring.curve } }
    }
    NotchArcItem {
        objectName: "armedRing"
        visible: control.showsArmedRing
        anchors.centerIn: parent
        width: 46.632479
        height: width
        inset: 3.384615 / 2
        lineWidth: 3.384615
        dashOn: 5.264957
        dashOff: 4.512821
        color: Island.palette.textPrimary
        opacity: control.armed ? 0.9 : 0
        scale: control.armed ? 1 : 0.8
        Behavior on opacity { enabled: !control.reduceMotion; NumberAnimation { duration: control.armSpring.duration; easing.type: control.armSpring.type; easing.bezierCurve: control.armSpring.curve } }
        Behavior on scale { enabled: !control.reduceMotion; NumberAnimation { duration: control.armSpring.duration; easing.type: control.armSpring.type; easing.bezierCurve: control.armSpring.curve } }
    }
    NotchGlyphItem {
        objectName: "glyph"
        anchors.centerIn: parent
        width: 21.059829
        height: width
        name: control.glyph
        color: Island.palette.textPrimary
        opacity: control.hovered ? 1 : 0
        scale: control.hovered ? 1 : 0.5
        rotation: (control.hovered ? 0 : -60) + control.turnPerSpin * control.spins
        Behavior on opacity { enabled: !control.reduceMotion; NumberAnimation { duration: control.hoverSpring.duration; easing.type: control.hoverSpring.type; easing.bezierCurve: control.hoverSpring.curve } }
        Behavior on scale { enabled: !control.reduceMotion; NumberAnimation { duration: control.hoverSpring.duration; easing.type: control.hoverSpring.type; easing.bezierCurve: control.hoverSpring.curve } }
        Behavior on rotation { enabled: !control.reduceMotion; NumberAnimation { duration: control.spinSpring.duration; easing.type: control.spinSpring.type; easing.bezierCurve: control.spinSpring.curve } }
    }

    onSpinsChanged: if (!reduceMotion) pulse.restart()
    SequentialAnimation {
        id: pulse
        NumberAnimation { target: control; property: "scale"; to: 0.84; duration: 90; easing.type: Easing.OutQuad }
        NumberAnimation { target: control; property: "scale"; to: 1; duration: 340; easing.type: Easing.OutBack; easing.overshoot: 1.6 }
    }
}
