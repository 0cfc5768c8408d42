import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// One row of a grouped list: leading item, title and subtitle, trailing
// item, and a chevron (or an outward arrow) when the row is tappable.
Item {
    id: root
    property string title
    property string subtitle
    property bool monospacedSubtitle: false
    property bool tappable: false
    // "inside" or "outside"
    property string destination: "inside"
    // A row that unfolds what lies below it turns its chevron down.
    property bool unfolded: false
    property Component leading
    property Component trailing
    signal activated()

    implicitHeight: Math.max(44, content.implicitHeight + 20)
    implicitWidth: content.implicitWidth + 28
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        color: root.tappable && hover.hovered ? Island.fill.hover : "transparent"
        Behavior on color { ColorAnimation { duration: Island.motion.quickDuration } }
    }
    HoverHandler { id: hover; enabled: root.tappable }
    TapHandler { enabled: root.tappable; onTapped: root.activated() }

    Row {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12
        Loader {
            sourceComponent: root.leading
            active: root.leading !== null
            visible: active
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            id: texts
            spacing: 2
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - x - trailingBox.width - chevron.width - 12 - (chevron.visible ? 12 : 0)
            Text {
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                font: Island.font.rowTitle
                color: Island.ink.primary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                visible: root.subtitle !== ""
                width: parent.width
                text: root.subtitle
                textFormat: Text.PlainText
                font.pointSize: 8.625
                font.family: root.monospacedSubtitle ? "monospace" : Island.font.rowDetail.family
                color: Island.ink.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }
    Loader {
        id: trailingBox
        sourceComponent: root.trailing
        active: root.trailing !== null
        anchors.right: chevron.visible ? chevron.left : parent.right
        anchors.rightMargin: chevron.visible ? 12 : 14
        anchors.verticalCenter: parent.verticalCenter
        // Sized by its item's own size: a width set here would be handed back
        // to the item and loop through its implicit width.
    }
    KitSymbol {
        id: chevron
        objectName: "chevron"
        visible: root.tappable
        name: root.destination === "outside" ? "arrow.up.right" : "chevron.right"
        size: 11
        semibold: true
        color: hover.hovered ? Island.ink.secondary : Island.ink.tertiary
        rotation: root.unfolded ? 90 : 0
        Behavior on rotation { NumberAnimation { duration: Island.motion.quickDuration; easing.type: Easing.OutQuad } }
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
    }
}
