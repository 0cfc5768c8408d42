import QtQuick
import Quenlark.Theme

// A person's picture (through our https image provider) or initial,
// optionally followed by the name.
Row {
    id: root
    property var person
    property real size: 18
    property bool showsName: true
    spacing: 6
    Item {
        width: root.size; height: root.size
        anchors.verticalCenter: parent.verticalCenter
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Island.fill.control
            Text {
                anchors.centerIn: parent
                visible: picture.status !== Image.Ready
                text: root.person ? root.person.initial : ""
                textFormat: Text.PlainText
                font.pixelSize: root.size / 2
                font.weight: Font.DemiBold
                color: Island.ink.secondary
            }
        }
        Image {
            id: picture
            anchors.fill: parent
            visible: status === Image.Ready
            source: root.person ? root.person.avatar : ""
            sourceSize: Qt.size(root.size * 2, root.size * 2)
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            layer.enabled: status === Image.Ready
        }
    }
    Text {
        visible: root.showsName
        anchors.verticalCenter: parent.verticalCenter
        text: root.person ? root.person.name : ""
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Island.ink.primary
    }
}
