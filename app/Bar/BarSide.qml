import QtQuick
import Quenlark.Bar
import Quenlark.Theme

// The side panel beside the bar: the inbox beside the inbox part, the
// settings beside the more part, or the agents panel given to the bar. The
// panel's size and its rows' frames come from the BarWindow, which finds the
// row under the pointer with them.
Item {
    id: root
    required property BarWindow bar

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
        anchors.fill: parent
        active: root.bar.sidePart === 1 && root.bar.agentsPanel !== ""
        source: active ? root.bar.agentsPanel : ""
        onLoaded: item.bar = root.bar
    }
}
