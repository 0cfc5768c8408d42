import QtQuick
import Quenlark.Theme

// A titled section; its content is drawn as one rounded group when grouped.
// An accessory alone shows no header.
Column {
    id: root
    property string title
    property string subtitle
    property bool grouped: true
    property Component accessory
    default property alias content: body.data
    spacing: 10

    Item {
        visible: root.title !== "" || root.subtitle !== ""
        width: root.width
        height: header.implicitHeight
        Column {
            id: header
            x: 4
            width: parent.width - 8 - (accessoryLoader.item ? accessoryLoader.width + 12 : 0)
            spacing: 3
            Text {
                visible: root.title !== ""
                text: root.title
                textFormat: Text.PlainText
                font: Island.font.sectionTitle
                color: Island.ink.primary
            }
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
        Loader {
            id: accessoryLoader
            sourceComponent: root.accessory
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.bottom: parent.bottom
        }
    }
    Item {
        width: root.width
        height: body.implicitHeight
        IslandGroup { anchors.fill: parent; visible: root.grouped }
        Column {
            id: body
            width: parent.width
        }
    }
}
