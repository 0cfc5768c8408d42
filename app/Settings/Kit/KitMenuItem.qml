import QtQuick
import QtQuick.Templates as T
import Quenlark.Settings
import Quenlark.Theme

// A row of a KitMenu: a column for its symbol (or its check when checked),
// light text, the accent under the pointer; a destructive one ("Delete…") in
// the error tint, filled with it when pointed at; a sub-menu's row ends in a
// chevron.
T.MenuItem {
    id: root
    property bool destructive: false
    property string symbol: ""
    readonly property color ink: root.highlighted ? "white" : root.destructive ? Island.tint.error : Island.ink.primary
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 26
    leftPadding: 8
    rightPadding: subMenu ? 24 : 10
    spacing: 8
    contentItem: Row {
        spacing: root.spacing
        opacity: root.enabled ? 1 : 0.4
        Item {
            width: 14; height: 14
            anchors.verticalCenter: parent.verticalCenter
            KitSymbol {
                anchors.centerIn: parent
                visible: root.checked || root.symbol !== ""
                name: root.checked ? "checkmark" : root.symbol
                size: 11
                semibold: root.checked
                color: root.ink
            }
        }
        Text {
            objectName: "menuItemText"
            text: root.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            anchors.verticalCenter: parent.verticalCenter
            color: root.ink
        }
    }
    arrow: KitSymbol {
        x: root.mirrored ? root.leftPadding : root.width - width - root.rightPadding
        y: (root.height - height) / 2
        visible: !!root.subMenu
        name: "chevron.right"
        size: 9
        color: root.ink
    }
    background: Rectangle {
        implicitWidth: 170
        radius: 5
        color: !root.highlighted ? "transparent" : root.destructive ? Island.tint.error : Kit.accent
    }
}
