import QtQuick
import Quenlark.Theme
import Quenlark.Notch

// The four places the island can rest while it is dragged to another edge,
// the target one enlarged and brightened. Never takes the pointer.
Item {
    id: zones
    // The edge the island will go to ("" for none), the folded island's
    // depth and length, and whether motion is reduced.
    property string target: ""
    property real restingDepth: 40
    property real restingLength: 200
    property bool reduceMotion: false
    readonly property var highlight: Motion.spring(0.3, 0.75)
    enabled: false

    Repeater {
        model: ["right", "left", "top", "bottom"]
        delegate: Item {
            id: zone
            required property string modelData
            objectName: "zone-" + modelData
            readonly property bool lit: zones.target === modelData
            readonly property bool side: modelData === "right" || modelData === "left"
            width: side ? zones.restingDepth : zones.restingLength
            height: side ? zones.restingLength : zones.restingDepth
            x: modelData === "right" ? zones.width - width : modelData === "left" ? 0 : (zones.width - width) / 2
            y: modelData === "bottom" ? zones.height - height : modelData === "top" ? 0 : (zones.height - height) / 2
            scale: lit ? 1.06 : 1
            Behavior on scale { enabled: !zones.reduceMotion; NumberAnimation { duration: zones.highlight.duration; easing.type: zones.highlight.type; easing.bezierCurve: zones.highlight.curve } }

            NotchShapeItem {
                anchors.fill: parent
                edge: zone.modelData
                color: Island.palette.notch
                opacity: zone.lit ? 0.62 : 0.3
            }
            NotchShapeItem {
                anchors.fill: parent
                edge: zone.modelData
                color: Island.palette.textPrimary
                outlineWidth: 6.017094
                dashOn: 12.786325
                dashOff: 9.777778
                opacity: zone.lit ? 1 : 0.72
            }
        }
    }
}
