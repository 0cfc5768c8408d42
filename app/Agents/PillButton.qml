import QtQuick
import QtQuick.Templates as T
import Quenlark.Settings

// The card's primary action: dark words on a white capsule.
T.AbstractButton {
    id: root
    property string title
    property string symbol
    implicitHeight: 24
    implicitWidth: row.implicitWidth + 22
    Accessible.name: title
    background: Rectangle { radius: height / 2; color: "white" }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 5
            KitSymbol { name: root.symbol; size: 10; semibold: true; color: "black"; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: root.title
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: "black"
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
