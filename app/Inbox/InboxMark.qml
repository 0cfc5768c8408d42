import QtQuick
import Quenlark.Inbox
import Quenlark.Theme

// An entry's picture: the service's mark on a tile with the badge of the
// agent that works on it, or, for a session alone, the agent's own mark on a
// faint tile.
Item {
    id: root
    property string mark    // the provider, or the agent of a session alone
    property string agent   // the badge's agent; empty for none
    property bool alone: false
    property real size: 28
    width: size; height: size
    visible: mark !== ""

    Rectangle {
        objectName: "providerMark"
        visible: !root.alone
        anchors.fill: parent
        radius: root.size * 0.26
        color: Qt.rgba(1, 1, 1, 0.08)
        BrandMark {
            anchors.centerIn: parent
            width: root.size * 0.56; height: width
            provider: root.alone ? "" : root.mark
            color: Island.ink.secondary
        }
    }
    Rectangle {
        visible: root.alone
        anchors.fill: parent
        radius: root.size * 0.26
        color: Qt.rgba(1, 1, 1, 0.08)
        InboxAgentMark { anchors.centerIn: parent; kind: root.alone ? root.mark : ""; size: root.size * 0.52 }
    }
    // The badge overhangs the bottom trailing corner and takes no room.
    Rectangle {
        objectName: "agentBadge"
        visible: !root.alone && root.agent !== ""
        width: root.size * 0.5; height: width
        radius: width / 2
        x: root.size - width + root.size * 0.14
        y: root.size - height + root.size * 0.14
        color: Island.palette.notch
        border.width: 1
        border.color: Island.fill.windowEdge
        InboxAgentMark { anchors.centerIn: parent; kind: root.agent; size: root.size * 0.32 }
    }
}
