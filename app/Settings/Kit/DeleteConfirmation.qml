import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings
import Quenlark.Theme

// Asks before deleting: open while `name` is set. Delete reports the item
// captured when the dialog opened; any dismissal clears the request.
C.Popup {
    id: root
    property string name
    property string consequence
    property var item: null
    signal deleteConfirmed(var item)
    signal dismissed()
    readonly property string title: Kit.deletionTitle(name)
    modal: true
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 3 : 0
    width: 340
    padding: 20
    closePolicy: C.Popup.CloseOnEscape | C.Popup.CloseOnPressOutside
    onClosed: dismissed()
    background: Rectangle { radius: 12; color: Qt.rgba(0.12, 0.12, 0.13, 1); border.color: Island.fill.windowEdge }
    contentItem: Column {
        spacing: 12
        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Island.ink.primary
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            text: root.consequence
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Island.ink.secondary
            wrapMode: Text.Wrap
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            SettingsButton { objectName: "cancel"; text: "Cancel"; onClicked: root.close() }
            SettingsButton {
                objectName: "delete"
                text: "Delete"
                destructive: true
                onClicked: { const captured = root.item; root.close(); root.deleteConfirmed(captured) }
            }
        }
    }
}
