import QtQuick
import QtQuick.Window
import Quenlark.Bar
import Quenlark.Theme

// The name of an icon-only control of the bar, shown beside it while the
// pointer rests on it, with every help text's face and wait. A small window
// of its own: the bar's windows are only as large as what they draw, and the
// name must show beside them.
// `side` is where it shows from the control: "left", "right", "above" or
// "below" (away from the screen edge the bar hugs).
Item {
    id: host
    property string text
    property bool shown: false
    property string side: "below"
    // The bar, when the control is one of its column's: the name then shows
    // clear of the bar's open panels.
    property var placer: null

    // Away from the bar's screen edge.
    function sideAwayFrom(edge) {
        return edge === "right" ? "left" : edge === "left" ? "right" : edge === "top" ? "below" : "above"
    }

    // Shown once the pointer has rested a moment, hidden as soon as it leaves.
    onShownChanged: {
        if (shown) {
            delay.restart()
        } else {
            delay.stop()
            tip.visible = false
        }
    }
    onTextChanged: if (tip.visible) tip.place()
    // A panel opening or closing while the name shows moves it clear again.
    Connections {
        target: host.placer
        ignoreUnknownSignals: true
        function onSideChanged() { if (tip.visible) Qt.callLater(tip.place) }
        function onCardChanged() { if (tip.visible) Qt.callLater(tip.place) }
    }
    Component.onDestruction: tip.visible = false
    Timer {
        id: delay
        interval: Island.tooltip.delay
        onTriggered: if (host.shown && host.text !== "") { tip.place(); tip.visible = true }
    }

    Window {
        id: tip
        objectName: "barToolTip"
        readonly property string text: host.text
        flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowTransparentForInput
        color: "transparent"
        width: face.width
        height: face.height
        visible: false

        function place() {
            const control = host.parent
            if (!control || !control.Window.window)
                return
            const origin = control.mapToGlobal(0, 0)
            if (host.placer) {
                const at = host.placer.toolTipAt(Qt.rect(origin.x, origin.y, control.width, control.height),
                                                  Qt.size(width, height), host.side)
                x = Math.round(at.x)
                y = Math.round(at.y)
                return
            }
            const gap = 6
            let px = origin.x + (control.width - width) / 2
            let py = origin.y + (control.height - height) / 2
            if (host.side === "left") px = origin.x - width - gap
            else if (host.side === "right") px = origin.x + control.width + gap
            else if (host.side === "above") py = origin.y - height - gap
            else py = origin.y + control.height + gap
            // Kept on the control's screen.
            const screen = control.Window.window.screen
            if (screen) {
                px = Math.max(screen.virtualX + 2, Math.min(px, screen.virtualX + screen.width - width - 2))
                py = Math.max(screen.virtualY + 2, Math.min(py, screen.virtualY + screen.height - height - 2))
            }
            x = Math.round(px)
            y = Math.round(py)
        }

        // Without a compositor its corners would show black.
        PanelShape {
            target: tip
            rect: Qt.rect(0, 0, tip.width, tip.height)
            radius: Island.tooltip.radius
        }
        ToolTipFace {
            id: face
            text: tip.text
        }
    }
}
