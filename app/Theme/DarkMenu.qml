import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Theme

// The dark pop-up menu of the application's dark windows, drawn as the
// settings kit's field menu is: a near-black rounded panel with a thin edge,
// the row under the pointer in the desktop's accent. Its rows are
// DarkMenuItems (also for items added by hand).
C.Menu {
    id: menu
    padding: 4
    background: Rectangle {
        objectName: "menuPanel"
        implicitWidth: 160
        radius: 8
        color: Qt.rgba(0.14, 0.14, 0.15, 1)
        border.color: Island.fill.windowEdge
    }
    delegate: DarkMenuItem {}
}
