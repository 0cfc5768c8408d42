pragma Singleton
import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The colours the agent models name by token.
QtObject {
    function color(tone) {
        switch (tone) {
        case "watch": return Island.palette.watch
        case "error": return Island.tint.error
        case "accent": return Kit.accent
        case "ample": return Island.palette.ample
        case "muted": return Island.tint.muted
        case "secondary": return Island.ink.secondary
        case "ok": return Island.tint.ok
        case "info": return Island.tint.info
        case "fresh": return Island.tint.fresh
        case "warning": return Island.tint.warning
        }
        return Island.ink.tertiary
    }
    // The secondary text of the notch's glass surfaces.
    readonly property color tooltipSecondaryInk: Island.palette.readableTooltipTextSecondary
}
