import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings
import Quenlark.Theme

// The settings window's pop-up menu of actions, in the look of the field
// menus: rows of a symbol and a label, thin dividers, a red row for what
// destroys. It opens below its anchor and stays inside the window.
// entries: [{ id, text, symbol, destructive, enabled, checked }] or
// { separator: true } for a divider; `triggered(id)` tells the pick.
C.Popup {
    id: root
    property var entries: []
    signal triggered(string id)
    // Between the menu and the window's edges.
    readonly property real margin: 8

    // Below `anchor`, its right edge on the anchor's, inside the window.
    function openBelow(anchor) {
        parent = anchor
        const wanted = anchor.width - width
        const window = anchor.Window.window
        const leftInWindow = anchor.mapToItem(null, 0, 0).x
        let x = wanted
        if (window) {
            x = Math.min(x, window.width - root.margin - leftInWindow - width)
            x = Math.max(x, root.margin - leftInWindow)
        }
        root.x = x
        root.y = anchor.height + 4
        open()
    }

    width: Math.max(180, list.implicitWidth + leftPadding + rightPadding)
    padding: 5
    modal: false
    focus: true
    closePolicy: C.Popup.CloseOnEscape | C.Popup.CloseOnPressOutsideParent
    background: Rectangle {
        radius: 9
        color: Qt.rgba(0.14, 0.14, 0.15, 1)
        border.color: Island.fill.windowEdge
    }
    contentItem: Column {
        id: list
        Repeater {
            model: root.entries
            Loader {
                required property var modelData
                width: root.availableWidth
                sourceComponent: modelData.separator ? divider : row
                property var entry: modelData
            }
        }
    }

    Component {
        id: divider
        Item {
            implicitHeight: 9
            implicitWidth: 10
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                x: 6
                width: parent.width - 12
                height: 1
                color: Qt.rgba(1, 1, 1, 0.10)
            }
        }
    }

    Component {
        id: row
        Rectangle {
            id: item
            readonly property var entry: parent ? parent.entry : ({})
            readonly property bool usable: entry.enabled === undefined || entry.enabled
            readonly property color ink: !usable ? Island.ink.tertiary
                                        : entry.destructive ? (hover.hovered ? Island.ink.primary : Island.tint.error)
                                                            : Island.ink.primary
            objectName: "menuItem:" + (entry.id || "")
            implicitWidth: content.implicitWidth + 16
            implicitHeight: 26
            radius: 5
            color: usable && hover.hovered ? (entry.destructive ? Island.tint.error : Kit.accent) : "transparent"
            Row {
                id: content
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Item {
                    width: 14; height: 14
                    anchors.verticalCenter: parent.verticalCenter
                    KitSymbol {
                        anchors.centerIn: parent
                        visible: item.entry.checked === true || (item.entry.symbol || "") !== ""
                        name: item.entry.checked === true ? "checkmark" : (item.entry.symbol || "")
                        size: 11
                        semibold: item.entry.checked === true
                        color: item.ink
                    }
                }
                Text {
                    text: item.entry.text || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: item.ink
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            HoverHandler { id: hover; enabled: item.usable }
            TapHandler {
                enabled: item.usable
                onTapped: {
                    root.close()
                    root.triggered(item.entry.id)
                }
            }
        }
    }
}
