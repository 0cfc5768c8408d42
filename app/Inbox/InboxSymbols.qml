pragma Singleton
import QtQml

// The symbols the inbox names, drawn as text glyphs until the application
// has its own symbol set.
QtObject {
    function glyph(name) {
        switch (name) {
        case "hand.raised.fill": return "\u261D"
        case "stop.fill": return "\u25A0"
        case "moon.zzz": return "\u263E"
        case "checkmark.seal": return "\u2714"
        case "eye": return "\u25C9"
        case "checkmark": return "\u2713"
        case "arrow.up.forward.app": return "\u2197"
        case "xmark": return "\u2715"
        case "tray.full.fill": return "\u25A4"
        case "exclamationmark.triangle.fill": return "\u26A0"
        case "checkmark.circle.fill": return "\u2714"
        }
        if (name.indexOf("agent:") === 0)
            return name.charAt(6).toUpperCase()
        return ""
    }
}
