import QtQuick
import Quenlark.Agents
import Quenlark.Theme

// A session's badge: the agent's mark inside a ring in the state's colour.
Item {
    id: root
    property string kind
    property color ring
    implicitWidth: 30
    implicitHeight: 30
    Rectangle { anchors.fill: parent; radius: width / 2; color: "transparent"; border.width: 2.5; border.color: Island.palette.ringTrack }
    Rectangle { anchors.fill: parent; radius: width / 2; color: "transparent"; border.width: 2.5; border.color: root.ring }
    AgentMark { anchors.centerIn: parent; kind: root.kind; size: 15 }
}
