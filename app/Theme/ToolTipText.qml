import QtQuick
import Quenlark.Theme

// A control's help text, below it and centred (callers may move it), shown
// once the pointer has rested the theme's wait while `shown` holds and
// hidden as soon as it leaves. It lies over its neighbours, not in a window
// of its own: the bar, whose windows are only as large as what they draw,
// has BarToolTip, which wears the same face.
ToolTipFace {
    id: tip
    property bool shown: false
    property bool rested: false
    visible: shown && rested && text !== ""
    z: 100
    y: parent ? parent.height + Island.tooltip.gap : 0
    x: parent ? (parent.width - width) / 2 : 0
    onShownChanged: {
        rested = false
        if (shown)
            wait.restart()
        else
            wait.stop()
    }
    Component.onCompleted: if (shown) wait.restart()
    Timer {
        id: wait
        interval: Island.tooltip.delay
        onTriggered: tip.rested = true
    }
}
