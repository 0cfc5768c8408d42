import QtQuick
import Quenlark.Theme

// The island's named tints as colours: the view model names them, the
// palette colours them for the appearance in use.
QtObject {
    property color accent: Island.palette.ample

    function of(name) {
        switch (name) {
        case "accent": return accent
        case "watch": return Island.palette.watch
        case "critical": return Island.palette.critical
        case "textSecondary": return Island.palette.textSecondary
        case "generationSlow": return Island.palette.generationSlow
        case "ample": return Island.palette.ample
        case "generationFast": return Island.palette.generationFast
        }
        return Island.palette.textPrimary
    }
}
