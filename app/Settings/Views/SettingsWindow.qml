import QtQuick
import QtQuick.Window
import Quenlark.Settings
import Quenlark.Theme

// The settings window: frameless and always dark, with its own window
// buttons at the top right in the order Linux desktops use (minimise,
// maximise, close); dragged by its top band and resized at its edges through
// the window manager.
Window {
    id: window
    required property SettingsSidebarModel sidebar
    required property SettingsPaneModel pane
    // Pane bodies that later parts plug in, by section raw value.
    property var paneSources: ({})
    property var paneModels: ({})
    property var paneTools: ({})
    color: "transparent"
    title: "Quenlark"

    WindowGround { anchors.fill: parent }

    SettingsView {
        id: view
        objectName: "settingsView"
        anchors.fill: parent
        sidebar: window.sidebar
        pane: window.pane
        paneSources: window.paneSources
        paneModels: window.paneModels
        paneTools: window.paneTools
        titleButtonsInset: leftTitleButtons.width > 0 ? leftTitleButtons.width + 10 : 0
        titleButtonsEndInset: titleButtons.width > 0 ? titleButtons.width + 4 : 0
    }

    // The top band moves the window.
    Item {
        objectName: "moveBand"
        x: leftTitleButtons.x + leftTitleButtons.width
        width: parent.width - x - titleButtons.width - 16
        height: 44
        z: -1
        DragHandler {
            target: null
            onActiveChanged: if (active) window.startSystemMove()
        }
        TapHandler {
            acceptedButtons: Qt.LeftButton
            onDoubleTapped: window.visibility === Window.Maximized ? window.showNormal() : window.showMaximized()
        }
    }

    // A window button: the desktop's flat, round look.
    component TitleButton: Rectangle {
        id: titleButton
        required property string modelData
        readonly property string help: modelData === "close" ? "Close"
            : modelData === "minimise" ? "Minimise"
            : window.visibility === Window.Maximized ? "Restore" : "Maximise"
        objectName: modelData
        width: 24; height: 24; radius: 12
        color: press.pressed ? Qt.rgba(1, 1, 1, 0.22) : hover.hovered ? Qt.rgba(1, 1, 1, 0.15) : Qt.rgba(1, 1, 1, 0.08)
        Accessible.role: Accessible.Button
        Accessible.name: help
        Symbol {
            anchors.centerIn: parent
            size: 14
            weight: 1.25
            color: Island.ink.primary
            name: titleButton.modelData === "close" ? "xmark"
                : titleButton.modelData === "minimise" ? "minus"
                : window.visibility === Window.Maximized ? "square.on.square" : "square"
        }
        HoverHandler { id: hover }
        TapHandler {
            id: press
            onTapped: {
                if (titleButton.modelData === "close")
                    window.close()
                else if (titleButton.modelData === "minimise")
                    window.showMinimized()
                else
                    window.visibility === Window.Maximized ? window.showNormal() : window.showMaximized()
            }
        }
    }

    // The window buttons where the desktop puts them (at the right, in the
    // order minimise, maximise, close, unless the desktop says otherwise).
    Row {
        id: leftTitleButtons
        objectName: "leftTitleButtons"
        x: 18
        y: 18
        z: 10
        spacing: 6
        Repeater { model: Kit.windowButtons.left; TitleButton {} }
    }
    Row {
        id: titleButtons
        objectName: "titleButtons"
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 24
        z: 10
        spacing: 6
        Repeater { model: Kit.windowButtons.right; TitleButton {} }
    }

    // Resize handles along the edges and in the corners.
    component ResizeHandle: Item {
        required property int edges
        required property int cursor
        readonly property bool horizontal: (edges & (Qt.LeftEdge | Qt.RightEdge)) !== 0
        readonly property bool vertical: (edges & (Qt.TopEdge | Qt.BottomEdge)) !== 0
        z: 20
        width: horizontal ? 6 : window.width - 12
        height: vertical ? 6 : window.height - 12
        x: (edges & Qt.LeftEdge) ? 0 : (edges & Qt.RightEdge) ? window.width - 6 : 6
        y: (edges & Qt.TopEdge) ? 0 : (edges & Qt.BottomEdge) ? window.height - 6 : 6
        HoverHandler { cursorShape: parent.cursor }
        DragHandler {
            target: null
            onActiveChanged: if (active) window.startSystemResize(parent.edges)
        }
    }
    ResizeHandle { edges: Qt.LeftEdge; cursor: Qt.SizeHorCursor }
    ResizeHandle { edges: Qt.RightEdge; cursor: Qt.SizeHorCursor }
    ResizeHandle { edges: Qt.TopEdge; cursor: Qt.SizeVerCursor }
    ResizeHandle { edges: Qt.BottomEdge; cursor: Qt.SizeVerCursor }
    ResizeHandle { edges: Qt.LeftEdge | Qt.TopEdge; cursor: Qt.SizeFDiagCursor }
    ResizeHandle { edges: Qt.RightEdge | Qt.BottomEdge; cursor: Qt.SizeFDiagCursor }
    ResizeHandle { edges: Qt.RightEdge | Qt.TopEdge; cursor: Qt.SizeBDiagCursor }
    ResizeHandle { edges: Qt.LeftEdge | Qt.BottomEdge; cursor: Qt.SizeBDiagCursor }

    Shortcut {
        sequence: "Ctrl+Alt+S"
        context: Qt.WindowShortcut
        onActivated: window.sidebar.toggleCollapsed()
    }
}
