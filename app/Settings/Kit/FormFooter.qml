import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The 56-point bar under a form: status message on the left, actions on the
// right. An error always wears the warning triangle.
Item {
    id: root
    property string message
    property string symbol: "checkmark.circle.fill"
    property bool isError: false
    default property alias actions: actionRow.data
    readonly property bool showsMessage: Kit.footerShowsMessage(message)
    implicitHeight: 56
    WindowGround { anchors.fill: parent }
    Rectangle { width: parent.width; height: 1; color: Island.fill.separator }
    Row {
        objectName: "message"
        visible: root.showsMessage
        anchors.left: parent.left
        anchors.leftMargin: 28
        anchors.right: actionRow.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        KitSymbol {
            objectName: "icon"
            name: Kit.footerSymbol(root.isError, root.symbol)
            size: 11.5
            color: root.isError ? Island.tint.error : Island.ink.tertiary
        }
        Text {
            width: parent.width - 20
            text: root.message
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: root.isError ? Island.tint.error : Island.ink.secondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
