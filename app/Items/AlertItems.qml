import QtQuick
import QtQuick.Controls
import Quenlark.Items
import Quenlark.Theme

// The items an alert kept: a list when there are two or more, over the
// card of the chosen one.
Column {
    id: root
    property AlertItemsModel model
    // The least height that shows the list and the card's floor; a parent
    // that has less room scrolls the whole.
    readonly property real minimumHeight: (list.visible ? list.height + spacing : 0) + 160
    spacing: 12

    Column {
        id: list
        visible: root.model.showsList
        width: parent.width
        spacing: 6
        Text {
            visible: root.model.countLine !== ""
            leftPadding: 2
            text: root.model.countLine
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Island.ink.tertiary
        }
        Rectangle {
            objectName: "itemList"
            width: parent.width
            height: root.model.scrolls ? 175 : rows.contentHeight
            radius: 12
            color: Island.fill.group
            border.width: 1
            border.color: Island.fill.groupEdge
            clip: true
            // Only the rows in view are made: an alert may keep a great many.
            ListView {
                id: rows
                objectName: "itemRows"
                anchors.fill: parent
                model: root.model.rows
                interactive: root.model.scrolls
                boundsBehavior: Flickable.StopAtBounds
                reuseItems: true
                ScrollBar.vertical: ScrollBar { policy: root.model.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
                delegate: Column {
                    required property var entry
                    required property int index
                    width: rows.width
                    Rectangle { visible: index > 0; x: 32; width: parent.width - 32; height: 1; color: Island.fill.separator }
                    ItemRow {
                        objectName: "itemRow" + index
                        width: parent.width
                        entry: parent.entry
                        selected: index === root.model.shownIndex
                        onClicked: root.model.select(index)
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "itemCardSurface"
        visible: root.model.hasCard
        width: parent.width
        height: Math.max(160, root.height - y)
        radius: 12
        color: Island.fill.group
        border.width: 1
        border.color: Island.fill.groupEdge
        clip: true
        ScrollView {
            id: cardScroll
            anchors.fill: parent
            contentWidth: availableWidth
            ItemCard { width: cardScroll.availableWidth; model: root.model.card }
        }
    }

    Rectangle {
        visible: !root.model.hasCard
        width: parent.width
        height: 60
        radius: 12
        color: Island.fill.group
        border.width: 1
        border.color: Island.fill.groupEdge
        Text {
            anchors.centerIn: parent
            text: "No items were kept for this alert."
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Island.ink.secondary
        }
    }
}
