import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The pretend monitor of the tour: its name and state over the five rows of
// what it watches, filled in one after another. Nothing in it is editable.
Rectangle {
    id: form
    property bool created: false
    property bool checking: false
    property var rows: []
    // The demo's tool, drawn by its mark.
    property string provider
    property int shown: 0
    implicitHeight: body.implicitHeight
    radius: 12
    color: Island.fill.group
    border.width: 1
    border.color: created ? Qt.rgba(Island.tint.ok.r, Island.tint.ok.g, Island.tint.ok.b, 0.45) : Island.fill.groupEdge

    onVisibleChanged: if (visible) { shown = created ? rows.length : 0; fill.restart() }
    Timer {
        id: fill
        interval: 220
        repeat: true
        running: form.visible && form.shown < form.rows.length
        onTriggered: form.shown = Math.min(form.rows.length, form.shown + 1)
    }

    Column {
        id: body
        width: parent.width
        Row {
            padding: 10
            spacing: 10
            Rectangle {
                width: 30; height: 30; radius: 8
                color: Island.fill.control
                // The demo's tool as every provider is drawn: its mark in white.
                ProviderMark {
                    objectName: "tourFormMark"
                    anchors.centerIn: parent
                    size: 30
                    provider: form.provider
                    name: form.rows.length > 0 ? form.rows[0].value : ""
                    tint: "white"
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text { text: "Deploys (demo)"; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.DemiBold; color: Island.ink.primary }
                Text {
                    objectName: "tourFormStatus"
                    text: form.checking ? "Checking now…" : form.created ? "Created · in your list and the island" : "New monitor"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: form.created ? Island.tint.ok : Island.ink.tertiary
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Island.fill.separator }
        Column {
            width: parent.width
            topPadding: 5; bottomPadding: 5
            Repeater {
                model: form.rows
                delegate: Item {
                    required property var modelData
                    required property int index
                    width: form.width
                    height: 22
                    opacity: index < form.shown || form.created ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 200 } }
                    Text { x: 10; anchors.verticalCenter: parent.verticalCenter; text: modelData.label; textFormat: Text.PlainText; font.pointSize: 8.625; color: Island.ink.tertiary }
                    Text { anchors.right: parent.right; anchors.rightMargin: 10; anchors.verticalCenter: parent.verticalCenter; text: modelData.value; textFormat: Text.PlainText; font.pointSize: 8.625; color: Island.ink.primary }
                }
            }
        }
    }
}
