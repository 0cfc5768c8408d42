import QtQuick
import QtQuick.Templates as T
import Quenlark.Settings
import Quenlark.Theme

// A row of a KitMenu: light text, the accent under the pointer; a
// destructive one ("Delete…") in the error tint, filled with it when pointed at.
T.MenuItem {
    id: root
    property bool destructive: false
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 24
    leftPadding: 10
    rightPadding: 10
    contentItem: Text {
        objectName: "menuItemText"
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        opacity: root.enabled ? 1 : 0.4
        color: root.highlighted ? "white" : root.destructive ? Island.tint.error : Island.ink.primary
    }
    background: Rectangle {
        implicitWidth: 172
        radius: 5
        color: !root.highlighted ? "transparent" : root.destructive ? Island.tint.error : Kit.accent
    }
}
