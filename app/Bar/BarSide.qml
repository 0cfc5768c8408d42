import QtQuick
import Quenlark.Bar
import Quenlark.Theme

// The side panel beside the bar: the inbox beside the inbox part, the
// agents beside the agents part, or the settings beside the more part. The
// panel's size and its rows' frames come from the BarViewModel, with which
// the pointer poll finds the row under the pointer.
Item {
    id: root
    required property BarViewModel bar

    Loader {
        anchors.fill: parent
        active: root.bar.sidePart === 0
        sourceComponent: BarInboxPanel { bar: root.bar }
    }
    Loader {
        anchors.fill: parent
        active: root.bar.sidePart === 2
        sourceComponent: BarSettingsPanel { bar: root.bar }
    }
    Loader {
        active: root.bar.sidePart === 1
        sourceComponent: Item {
            anchors.fill: parent
            BarPanelChrome {}
            BarAgentsPanel {
                id: agents
                objectName: "agentsPanel"
                x: 16; y: 16
                model: root.bar.agentsModel
                maxHeight: root.bar.agentsMaxHeight
                color: "transparent"
                border.width: 0
                onRowFramesChanged: root.bar.setRowFrames(rowFrames)
                onHeightChanged: root.bar.refitSide()
                Component.onCompleted: root.bar.setRowFrames(rowFrames)
            }
        }
        anchors.fill: parent
    }
}
