import QtQuick
import QtQuick.Templates as T
import Quenlark.Settings
import Quenlark.Theme

// The settings window's one pop-up menu, the dark rounded panel of the kit's
// field menus: rows of a symbol (or a check) and a label, thin dividers, a
// red row for what destroys, and sub-menus (a KitMenu inside a KitMenu).
//
// As a context menu it holds KitMenuItem and KitMenuSeparator children and
// opens with popup(). As an action menu it takes `entries`
// ([{ id, text, symbol, destructive, enabled, checked }] or
// { separator: true } for a divider), opens below its anchor with
// openBelow(anchor), inside the window, and tells the pick by `triggered(id)`.
T.Menu {
    id: root
    property var entries: []
    signal triggered(string id)
    // Between the menu and the window's edges.
    readonly property real margin: 8

    // Below `anchor`, its right edge on the anchor's, inside the window.
    function openBelow(anchor) {
        parent = anchor
        const window = anchor.Window.window
        const leftInWindow = anchor.mapToItem(null, 0, 0).x
        let x = anchor.width - width
        if (window) {
            x = Math.min(x, window.width - root.margin - leftInWindow - width)
            x = Math.max(x, root.margin - leftInWindow)
        }
        root.x = x
        root.y = anchor.height + 4
        open()
    }

    property var made: []
    function build() {
        for (const item of made)
            root.removeItem(item)
        const list = []
        for (const entry of (root.entries || [])) {
            const item = entry.separator ? separatorMaker.createObject(null)
                                         : itemMaker.createObject(null, { entry: entry })
            root.addItem(item)
            list.push(item)
        }
        made = list
    }
    onEntriesChanged: build()
    Component.onCompleted: if (entries && entries.length) build()
    Component { id: separatorMaker; KitMenuSeparator {} }
    Component {
        id: itemMaker
        KitMenuItem {
            property var entry: ({})
            objectName: "menuItem:" + (entry.id || "")
            text: entry.text || ""
            symbol: entry.symbol || ""
            destructive: entry.destructive === true
            enabled: entry.enabled === undefined || entry.enabled
            checkable: entry.checked !== undefined
            checked: entry.checked === true
            onTriggered: root.triggered(entry.id)
        }
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 5
    margins: 0
    overlap: 1
    delegate: KitMenuItem {}
    contentItem: ListView {
        implicitHeight: contentHeight
        implicitWidth: {
            let widest = 0
            for (let i = 0; i < count; ++i) {
                const item = root.itemAt(i)
                if (item)
                    widest = Math.max(widest, item.implicitWidth)
            }
            return widest
        }
        model: root.contentModel
        interactive: Window.window ? contentHeight + root.topPadding + root.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: root.currentIndex
    }
    background: Rectangle {
        implicitWidth: 180
        implicitHeight: 24
        radius: 9
        color: Qt.rgba(0.14, 0.14, 0.15, 1)
        border.color: Island.fill.windowEdge
    }
}
