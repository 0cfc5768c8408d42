import QtQuick
import QtQuick.Controls
import Quenlark.Settings
import Quenlark.Theme

// One alert in the list: badge, title and where it happened, the time,
// its state, and a context menu of the actions its state allows.
Rectangle {
    id: root
    property var row
    property AlertListModel list
    objectName: "alertRow:" + row.id
    implicitHeight: Math.max(52, content.implicitHeight + 20)
    color: hover.hovered ? Island.fill.hover : "transparent"
    Behavior on color { ColorAnimation { duration: Island.motion.quickDuration } }

    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: root.list.act(root.row.id, "Open")
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: root.openMenu()
    }

    Row {
        id: content
        x: 14
        width: parent.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        AlertBadge {
            tint: root.row.tint
            glyph: root.row.glyph
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            width: content.width - 30 - time.width - 108 - chevron.width - 4 * 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: root.row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: root.row.emphasised ? Font.DemiBold : Font.Medium
                color: root.row.dim ? Island.ink.secondary : Island.ink.primary
            }
            Text {
                visible: root.row.place !== ""
                width: parent.width
                text: root.row.place
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Island.font.rowDetail
                color: Island.ink.secondary
            }
        }
        Text {
            id: time
            text: root.row.time
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Island.ink.tertiary
            anchors.verticalCenter: parent.verticalCenter
        }
        Item {
            width: 108; height: 20
            anchors.verticalCenter: parent.verticalCenter
            StatusCapsule {
                anchors.right: parent.right
                tint: Island.tint[root.row.tint]
                text: root.row.word
                showsDot: true
            }
        }
        KitSymbol {
            id: chevron
            name: "chevron.right"
            size: 11
            semibold: true
            color: hover.hovered ? Island.ink.secondary : Island.ink.tertiary
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    function openMenu() {
        while (menu.count > 0)
            menu.removeItem(menu.itemAt(0))
        for (const entry of root.row.menu) {
            if (entry.action === "-") {
                menu.addItem(separatorMaker.createObject(menu))
            } else if (entry.action === "Snooze") {
                const sub = snoozeMaker.createObject(menu)
                root.list.snoozeTitles.forEach((title, index) =>
                    sub.addItem(snoozeItemMaker.createObject(sub, { text: title, length: index })))
                menu.addMenu(sub)
            } else {
                menu.addItem(itemMaker.createObject(menu, { text: entry.action, enabled: entry.enabled }))
            }
        }
        menu.popup()
    }
    KitMenu { id: menu; objectName: "alertMenu" }
    Component { id: separatorMaker; KitMenuSeparator {} }
    Component {
        id: itemMaker
        KitMenuItem { onTriggered: root.list.act(root.row.id, text) }
    }
    Component { id: snoozeMaker; KitMenu { title: "Snooze" } }
    Component {
        id: snoozeItemMaker
        KitMenuItem {
            property int length
            onTriggered: root.list.snooze(root.row.id, length)
        }
    }
}
