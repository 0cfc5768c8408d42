import QtQuick
import QtQuick.Templates as T
import Quenlark.Settings
import Quenlark.Theme

// The settings window's pop-up menu: the dark rounded panel of the kit's
// field menus, holding KitMenuItem rows and KitMenuSeparator lines.
T.Menu {
    id: root
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 4
    margins: 0
    overlap: 1
    delegate: KitMenuItem {}
    contentItem: ListView {
        implicitHeight: contentHeight
        model: root.contentModel
        interactive: Window.window ? contentHeight + root.topPadding + root.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: root.currentIndex
    }
    background: Rectangle {
        implicitWidth: 180
        implicitHeight: 24
        radius: 8
        color: Qt.rgba(0.14, 0.14, 0.15, 1)
        border.color: Island.fill.windowEdge
    }
}
