import QtQuick
import Quenlark.Theme
import Quenlark.Notch

// The two ears beside a folded island's hardware notch: the mark of what is
// going on to the left, the count (or a mute's time left) to the right,
// with the camera housing kept free between them.
Item {
    id: ears
    required property var badge // the view model's ears map
    readonly property real housing: badge.width ?? 0
    width: housing + 68
    height: badge.height ?? 0
    Accessible.role: Accessible.StaticText
    Accessible.name: badge.spoken ?? ""

    Item {
        objectName: "leftEar"
        width: 34
        height: parent.height
        NotchGlyphItem {
            visible: ears.badge.mark === "sparkles"
            anchors.centerIn: parent
            width: 14
            height: 14
            name: "sparkles"
            color: "white"
        }
        Rectangle {
            visible: ears.badge.mark === "alertDot"
            anchors.centerIn: parent
            width: 7
            height: 7
            radius: 3.5
            color: Island.palette.critical
        }
        NotchGlyphItem {
            visible: ears.badge.mark === "muted"
            anchors.centerIn: parent
            width: 13
            height: 13
            name: "bell.slash.fill"
            color: Island.palette.textSecondary
        }
    }
    Text {
        objectName: "count"
        x: 34 + ears.housing
        width: 34
        height: parent.height
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: ears.badge.count ?? ""
        textFormat: Text.PlainText
        color: ears.badge.countBright ? "white" : Island.palette.textSecondary
        font.pixelSize: ears.badge.mark === "muted" && !ears.badge.countBright ? 12 : 13
        font.weight: Font.DemiBold
    }
}
