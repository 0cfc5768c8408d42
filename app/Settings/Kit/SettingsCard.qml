import QtQuick
import Quenlark.Theme

// A titled card: title and subtitle over a rounded group of rows.
Column {
    id: root
    property string title
    property string subtitle
    default property alias rows: body.data
    spacing: 10
    Column {
        visible: root.title !== ""
        x: 4
        width: root.width - 8
        spacing: 3
        Text { text: root.title; textFormat: Text.PlainText; font: Island.font.sectionTitle; color: Island.ink.primary }
        Text {
            visible: root.subtitle !== ""
            width: parent.width
            text: root.subtitle
            textFormat: Text.PlainText
            font: Island.font.sectionSubtitle
            color: Island.ink.secondary
            wrapMode: Text.Wrap
        }
    }
    Item {
        width: root.width
        height: body.implicitHeight + 32
        IslandGroup { anchors.fill: parent }
        Column {
            id: body
            x: 16; y: 16
            width: parent.width - 32
            spacing: 16
        }
    }
}
