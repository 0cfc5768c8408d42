import QtQuick
import Quenlark.Theme

// One item on one row: tone dot, title over byline, at most two labels.
Item {
    id: root
    property var entry
    property bool selected: false
    signal clicked()
    implicitHeight: column.implicitHeight + 16
    Rectangle { anchors.fill: parent; color: root.selected ? Island.fill.selected : "transparent" }
    TapHandler { onTapped: root.clicked() }
    Rectangle {
        x: 14
        width: 8; height: 8; radius: 4
        anchors.verticalCenter: parent.verticalCenter
        color: root.entry.tone
    }
    Column {
        id: column
        x: 32
        width: root.width - 32 - 14 - chips.width - 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text { width: parent.width; text: root.entry.title; textFormat: Text.PlainText; elide: Text.ElideRight; font: Island.font.rowTitle; color: Island.ink.primary }
        Text { width: parent.width; text: root.entry.byline; textFormat: Text.PlainText; elide: Text.ElideRight; font: Island.font.rowDetail; color: Island.ink.secondary }
    }
    Row {
        id: chips
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Repeater {
            model: root.entry.labels
            LabelChip { required property var modelData; label: modelData }
        }
    }
}
