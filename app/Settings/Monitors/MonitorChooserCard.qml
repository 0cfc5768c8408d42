import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A card of the creation steps: a badge or a symbol tile, a title over a
// detail, and the chooser arrow while the pointer is over it.
Rectangle {
    id: root
    property string title
    property string detail
    property string badge: ""
    // A provider id draws the provider's mark in the badge's place.
    property string provider: ""
    property string symbol: ""
    property color tint: Island.tint.orange
    property bool enabledCard: true
    property string note: ""
    signal chosen()
    implicitHeight: Math.max(56, body.implicitHeight + 24)
    radius: 12
    color: hover.hovered && enabledCard ? Island.fill.control : Island.fill.group
    border.color: Island.fill.groupEdge
    opacity: enabledCard ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: title
    HoverHandler { id: hover }
    TapHandler { enabled: root.enabledCard; onTapped: root.chosen() }
    Row {
        id: body
        x: 12; y: 12
        width: parent.width - 24
        spacing: 12
        Rectangle {
            visible: root.symbol === ""
            width: 32; height: 32; radius: 8
            color: Island.fill.selected
            ProviderMark {
                objectName: "cardMark"
                visible: root.provider !== ""
                anchors.centerIn: parent
                size: 20
                provider: root.provider
                name: root.badge
            }
            Text {
                visible: root.provider === ""
                anchors.centerIn: parent
                text: root.badge.length > 0 ? root.badge.charAt(0).toUpperCase() : ""
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.Bold
                color: Island.ink.primary
            }
        }
        MonitorSymbolTile { visible: root.symbol !== ""; symbol: root.symbol; color: root.tint; size: 32 }
        Column {
            width: parent.width - 44 - 20
            spacing: 3
            // A long example title takes a second line rather than being cut.
            Text { width: parent.width; text: root.title; textFormat: Text.PlainText; font: Island.font.rowTitle; color: Island.ink.primary; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
            Text { width: parent.width; text: root.detail; textFormat: Text.PlainText; font: Island.font.rowDetail; color: Island.ink.secondary; wrapMode: Text.Wrap; maximumLineCount: 3; elide: Text.ElideRight }
            Item { width: 1; height: 3; visible: noteCapsule.visible }
            StatusCapsule { id: noteCapsule; objectName: "cardNote"; visible: root.note !== ""; tint: Island.tint.graphite; text: root.note }
        }
    }
    KitSymbol {
        visible: hover.hovered && root.enabledCard && root.note === ""
        anchors.right: parent.right; anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.right"; size: 11; semibold: true; color: Island.ink.secondary
    }
}
