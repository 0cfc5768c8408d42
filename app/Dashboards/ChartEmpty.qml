import QtQuick
import Quenlark.Settings

// A chart's empty state: a symbol and one sentence, centred.
Item {
    id: root
    property string symbol
    property string text
    property real minimumHeight: 120
    implicitHeight: Math.max(minimumHeight, column.implicitHeight)
    implicitWidth: 200
    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width
        spacing: 8
        KitSymbol { name: root.symbol; size: 16; color: DashboardInk.tertiary; anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            objectName: "emptyText"
            width: parent.width
            text: root.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pointSize: 8.625
            color: DashboardInk.secondary
        }
    }
}
