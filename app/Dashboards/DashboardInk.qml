pragma Singleton
import QtQuick
import Quenlark.Theme

// The dashboards' inks and fills, following the desktop's appearance: the
// settings window's dark tokens, or their light counterparts.
QtObject {
    readonly property bool dark: Island.dark
    readonly property color primary: dark ? Island.ink.primary : Qt.rgba(0, 0, 0, 0.86)
    readonly property color secondary: dark ? Island.ink.secondary : Qt.rgba(0, 0, 0, 0.56)
    readonly property color tertiary: dark ? Island.ink.tertiary : Qt.rgba(0, 0, 0, 0.38)
    readonly property color quaternary: dark ? Island.ink.quaternary : Qt.rgba(0, 0, 0, 0.2)
    readonly property color window: dark ? Island.fill.window : Qt.rgba(0.965, 0.965, 0.97, 1)
    readonly property color group: dark ? Island.fill.group : Qt.rgba(1, 1, 1, 1)
    readonly property color groupEdge: dark ? Island.fill.groupEdge : Qt.rgba(0, 0, 0, 0.08)
    readonly property color separator: dark ? Island.fill.separator : Qt.rgba(0, 0, 0, 0.08)
    readonly property color hover: dark ? Island.fill.hover : Qt.rgba(0, 0, 0, 0.04)
    // Chart lines: white or black at the chart kit's strengths.
    readonly property color grid: dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.07)
    readonly property color baseline: dark ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(0, 0, 0, 0.18)
    readonly property color highlight: dark ? Qt.rgba(1, 1, 1, 0.04) : Qt.rgba(0, 0, 0, 0.04)
    readonly property color empty: dark ? Qt.rgba(1, 1, 1, 0.04) : Qt.rgba(0, 0, 0, 0.05)
    readonly property color crosshair: dark ? Qt.rgba(1, 1, 1, 0.28) : Qt.rgba(0, 0, 0, 0.3)
    readonly property color surface: dark ? "#17171A" : "#FFFFFF"
    readonly property color good: Island.tint.ok
    readonly property color warning: Island.tint.warning
    readonly property color critical: Island.tint.error
    readonly property color muted: dark ? Island.tint.muted : Qt.rgba(0, 0, 0, 0.4)
    readonly property color series: "#3987E5"
    readonly property color context: "#898781"
    readonly property color acknowledged: "#256ABF"
    readonly property color resolved: "#86B6EF"
    function status(name) {
        return name === "critical" ? critical : name === "warning" ? warning : name === "good" ? good : muted
    }
}
