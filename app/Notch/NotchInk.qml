import QtQuick
import Quenlark.Theme

// The island's named tints as colours: the view model names them, the
// palette colours them for the appearance in use. The surfaces too: glass
// is a translucent tint over what lies below, composited with the dim the
// view model names under it (a flat dim under a flat tint is one colour).
QtObject {
    property color accent: Island.palette.ample
    // The view model's `surface`.
    property var surface: ({})

    function of(name) {
        switch (name) {
        case "accent": return accent
        case "watch": return Island.palette.watch
        case "critical": return Island.palette.critical
        case "textSecondary": return Island.palette.textSecondary
        case "readableTooltipTextSecondary": return Island.palette.readableTooltipTextSecondary
        case "generationSlow": return Island.palette.generationSlow
        case "ample": return Island.palette.ample
        case "generationFast": return Island.palette.generationFast
        }
        return Island.palette.textPrimary
    }

    // `under` laid beneath `over`, both flat colours.
    function over(top, under) {
        const a = top.a + under.a * (1 - top.a)
        if (a <= 0)
            return Qt.rgba(0, 0, 0, 0)
        const mix = c => (c(top) * top.a + c(under) * under.a * (1 - top.a)) / a
        return Qt.rgba(mix(c => c.r), mix(c => c.g), mix(c => c.b), a)
    }
    function dim(name) {
        switch (name) {
        case "darkGlassDim": return Island.palette.darkGlassDim
        case "darkGlassTooltipDim": return Island.palette.darkGlassTooltipDim
        case "liquidGlassTooltipDim": return Island.palette.liquidGlassTooltipDim
        }
        return Qt.rgba(0, 0, 0, 0)
    }

    // The regular glass lets a little of the desktop through; the clear
    // variant lets more through and rests on its dim.
    readonly property color regularGlass: Qt.rgba(0.035, 0.035, 0.04, 0.84)
    readonly property color clearGlass: Qt.rgba(0.06, 0.06, 0.07, 0.62)
    readonly property color regularCardGlass: Qt.rgba(0.07, 0.07, 0.08, 0.62)
    readonly property color clearCardGlass: Qt.rgba(0.08, 0.08, 0.09, 0.45)
    // A light rim that makes a glass card read as glass.
    readonly property color glassRim: Qt.rgba(1, 1, 1, 0.12)

    readonly property bool glassy: surface.glassy === true
    readonly property color islandFill: !glassy ? Island.palette.notch
                                      : over(surface.clear ? clearGlass : regularGlass, dim(surface.islandDim))
    // The glass over its dim, made opaque enough to read over any desktop
    // (nothing blurs what lies below).
    readonly property color cardFill: !glassy ? Island.palette.card
                                    : surface.cardGround ?? over(surface.clear ? clearCardGlass : regularCardGlass, dim(surface.cardDim))
    readonly property color secondaryInk: of(surface.secondaryInk ?? "textSecondary")
}
