import QtQuick
import QtQuick.Templates as T
import Quenlark.Settings
import Quenlark.Theme

// The settings window's small on/off switch.
T.Switch {
    id: toggle
    implicitWidth: 32
    implicitHeight: 18
    indicator: Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: toggle.checked ? Kit.accent : Island.fill.selected
        Rectangle {
            width: 14; height: 14; radius: 7
            y: 2
            x: toggle.checked ? parent.width - width - 2 : 2
            color: "white"
            Behavior on x { NumberAnimation { duration: Island.motion.quickDuration } }
        }
    }
}
