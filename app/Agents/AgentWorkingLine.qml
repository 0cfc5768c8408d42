import QtQuick
import Quenlark.Agents

// While the agent works: its mark breathing and a short phrase with a light
// sweeping over it. The endless motion runs only while the line is shown.
Row {
    id: root
    property string kind
    property color accent
    property string words
    property bool breathing: false
    spacing: 10
    Component.onCompleted: breathing = true

    AgentMark {
        id: mark
        kind: root.kind
        size: 12
        anchors.verticalCenter: parent.verticalCenter
        SequentialAnimation on opacity {
            running: root.breathing && root.visible
            loops: Animation.Infinite
            NumberAnimation { to: 0.45; duration: 1100; easing.type: Easing.InOutQuad }
            NumberAnimation { to: 1; duration: 1100; easing.type: Easing.InOutQuad }
        }
    }
    Item {
        width: label.implicitWidth
        height: label.implicitHeight
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        Text {
            id: label
            objectName: "workingWords"
            text: root.words
            textFormat: Text.PlainText
            font.family: "monospace"
            font.pixelSize: 12
            color: root.accent
            opacity: 0.5
        }
        Rectangle {
            id: band
            width: Math.max(12, label.implicitWidth * 0.6)
            height: label.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 0.5; color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.55) }
                GradientStop { position: 1; color: "transparent" }
            }
            NumberAnimation on x {
                from: -band.width
                to: label.implicitWidth
                duration: 1300
                loops: Animation.Infinite
                running: root.visible
            }
        }
    }
}
