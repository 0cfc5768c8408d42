import QtQuick
import QtQuick.Templates as T
import Quenlark.Theme

// The thin line between groups of a KitMenu.
T.MenuSeparator {
    implicitWidth: 172
    implicitHeight: 9
    topPadding: 4
    bottomPadding: 4
    contentItem: Rectangle { implicitHeight: 1; color: Island.fill.separator }
}
