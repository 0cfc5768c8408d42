pragma Singleton
import QtQuick
import Quenlark.Theme

// The design tokens of every window other than the island's cells: text inks,
// fills, fonts, status tints, spacing, corner radii and motion. Views use
// these instead of literal colours and sizes. `dark` picks the palette's
// appearance: a window that takes the desktop's light or dark appearance sets
// `followsDesktop` (each window has its own engine, so its own Island);
// the others are always dark.
QtObject {
    id: island

    property bool followsDesktop: false
    property bool dark: followsDesktop ? DesktopLook.dark : true

    readonly property QtObject ink: QtObject {
        readonly property color primary: Qt.rgba(1, 1, 1, 0.92)
        readonly property color secondary: Qt.rgba(1, 1, 1, 0.55)
        readonly property color tertiary: Qt.rgba(1, 1, 1, 0.32)
        readonly property color quaternary: Qt.rgba(1, 1, 1, 0.16)
    }

    readonly property QtObject fill: QtObject {
        readonly property color window: Qt.rgba(0.047, 0.047, 0.055, 1)
        readonly property color windowEdge: Qt.rgba(1, 1, 1, 0.09)
        readonly property color group: Qt.rgba(1, 1, 1, 0.045)
        readonly property color groupEdge: Qt.rgba(1, 1, 1, 0.07)
        readonly property color inset: Qt.rgba(0, 0, 0, 0.28)
        readonly property color insetEdge: Qt.rgba(1, 1, 1, 0.05)
        readonly property color control: Qt.rgba(1, 1, 1, 0.07)
        readonly property color controlEdge: Qt.rgba(1, 1, 1, 0.10)
        readonly property color hover: Qt.rgba(1, 1, 1, 0.05)
        readonly property color selected: Qt.rgba(1, 1, 1, 0.10)
        readonly property color separator: Qt.rgba(1, 1, 1, 0.07)
    }

    // Point sizes as given; a regular weight sets none.
    readonly property QtObject font: QtObject {
        readonly property font pageTitle: Qt.font({ pixelSize: 26, weight: Font.Bold })
        readonly property font pageSubtitle: Qt.font({ pixelSize: 13 })
        readonly property font lead: Qt.font({ pixelSize: 15, weight: Font.Medium })
        readonly property font sectionTitle: Qt.font({ pixelSize: 13, weight: Font.DemiBold })
        readonly property font sectionSubtitle: Qt.font({ pixelSize: 12 })
        readonly property font rowTitle: Qt.font({ pixelSize: 13, weight: Font.Medium })
        // 11.5 px as points at 96 dpi: pixel sizes are whole numbers.
        readonly property font rowDetail: Qt.font({ pointSize: 8.625 })
        readonly property font caption: Qt.font({ pixelSize: 11, weight: Font.Medium })
        readonly property font metric: Qt.font({ pixelSize: 28, weight: Font.DemiBold })
        readonly property font mono: Qt.font({ family: "monospace", pixelSize: 12 })
    }

    // `fresh` is the status tint of a new alert ("new" is a word QML keeps).
    readonly property QtObject tint: QtObject {
        readonly property color fresh: island.palette.watch
        readonly property color ok: Qt.rgba(0.20, 0.84, 0.47, 1)
        readonly property color error: Qt.rgba(1.0, 0.36, 0.30, 1)
        readonly property color warning: Qt.rgba(1.0, 0.62, 0.20, 1)
        readonly property color info: Qt.rgba(0.25, 0.56, 1.0, 1)
        readonly property color muted: Qt.rgba(1, 1, 1, 0.45)
        readonly property color orange: Qt.rgba(1.0, 0.58, 0.20, 1)
        readonly property color red: Qt.rgba(1.0, 0.27, 0.29, 1)
        readonly property color purple: Qt.rgba(0.62, 0.40, 0.96, 1)
        readonly property color blue: Qt.rgba(0.20, 0.50, 1.0, 1)
        readonly property color teal: Qt.rgba(0.19, 0.70, 0.78, 1)
        readonly property color graphite: Qt.rgba(0.46, 0.47, 0.50, 1)
        readonly property color yellow: Qt.rgba(1.0, 0.76, 0.10, 1)
        readonly property color green: Qt.rgba(0.20, 0.74, 0.40, 1)
    }

    // The island's named colours; the appearance-dependent ones follow `dark`.
    readonly property QtObject palette: QtObject {
        readonly property color notch: "black"
        readonly property color card: "black"
        readonly property color ringTrack: island.dark ? Qt.rgba(1, 1, 1, 0.188) : Qt.rgba(0, 0, 0, 0.16)
        readonly property color barTrack: island.dark ? Qt.rgba(1, 1, 1, 0.176) : Qt.rgba(0, 0, 0, 0.15)
        readonly property color ample: island.dark ? Qt.rgba(0, 1, 136 / 255, 1) : Qt.rgba(0, 163 / 255, 86 / 255, 1)
        readonly property color watch: island.dark ? Qt.rgba(242 / 255, 1, 0, 1) : Qt.rgba(176 / 255, 136 / 255, 0, 1)
        readonly property color critical: Qt.rgba(1, 63 / 255, 0, 1)
        readonly property color generationFast: Qt.rgba(10 / 255, 132 / 255, 1, 1)
        readonly property color generationSlow: Qt.rgba(1, 69 / 255, 58 / 255, 1)
        readonly property color darkGlassDim: Qt.rgba(0, 0, 0, 0.6)
        readonly property color darkGlassTooltipDim: Qt.rgba(0, 0, 0, 0.8)
        readonly property color liquidGlassTooltipDim: Qt.rgba(0, 0, 0, 0.35)
        readonly property color textPrimary: island.dark ? "white" : "black"
        readonly property color textSecondary: island.dark ? Qt.rgba(128 / 255, 128 / 255, 128 / 255, 1)
                                                           : Qt.rgba(107 / 255, 107 / 255, 107 / 255, 1)
        readonly property color readableTooltipTextSecondary: island.dark ? Qt.rgba(194 / 255, 194 / 255, 194 / 255, 1)
                                                                          : Qt.rgba(107 / 255, 107 / 255, 107 / 255, 1)
    }

    // The gaps the windows use between and inside their rows and groups.
    readonly property QtObject space: QtObject {
        readonly property real hair: 2
        readonly property real tight: 4
        readonly property real small: 6
        readonly property real row: 8
        readonly property real group: 12
        readonly property real section: 16
        readonly property real page: 24
    }

    readonly property QtObject radius: QtObject {
        readonly property real control: 6
        readonly property real row: 8
        readonly property real group: 10
        readonly property real card: 12
        readonly property real window: 20
    }

    // Every help text that rests over a control, in every window: one look,
    // and one wait before it shows.
    readonly property QtObject tooltip: QtObject {
        readonly property int delay: 500
        readonly property color fill: Qt.rgba(0.13, 0.13, 0.14, 0.97)
        readonly property color edge: Qt.rgba(1, 1, 1, 0.14)
        readonly property color text: Qt.rgba(1, 1, 1, 0.92)
        readonly property real radius: 6
        readonly property int fontPixelSize: 11
        readonly property real paddingX: 8
        readonly property real paddingY: 4
        // Between the control and its help text.
        readonly property real gap: 6
        readonly property real maxWidth: 320
    }

    readonly property QtObject motion: QtObject {
        // The standard spring (response 0.34 s, damping 0.86).
        readonly property int springDuration: Springs.standard.duration
        readonly property var springCurve: Springs.standard.curve
        // An ease-out lasting 0.14 s.
        readonly property int quickDuration: 140
        readonly property int quickEasing: Easing.OutCubic
    }
}
