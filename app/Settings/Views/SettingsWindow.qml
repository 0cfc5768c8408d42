import QtQuick
import QtQuick.Window
import Quenlark.Settings
import Quenlark.Theme

// The settings window: frameless and always dark, with its own close,
// minimise and zoom buttons in the sidebar's top band; dragged by that band
// and resized at its edges through the window manager.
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
    }

    // The top band moves the window.
    Item {
        objectName: "moveBand"
        x: 90
        width: parent.width - 90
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

    Row {
        id: titleButtons
        objectName: "titleButtons"
        x: 29 - 6
        y: 30 - 6
        z: 10
        spacing: 8
        Repeater {
            model: [
                { name: "close", tint: "#ff5f57", enabled: true },
                { name: "minimise", tint: "#febc2e", enabled: false },
                { name: "zoom", tint: "#28c840", enabled: true }
            ]
            Rectangle {
                required property var modelData
                objectName: modelData.name
                width: 12; height: 12; radius: 6
                color: modelData.enabled ? modelData.tint : Qt.rgba(1, 1, 1, 0.18)
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name
                TapHandler {
                    enabled: modelData.enabled
                    onTapped: {
                        if (modelData.name === "close")
                            window.close()
                        else
                            window.visibility === Window.Maximized ? window.showNormal() : window.showMaximized()
                    }
                }
            }
        }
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
