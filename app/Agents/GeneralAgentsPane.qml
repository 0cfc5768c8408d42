import QtQuick
import Quenlark.Agents

// The General section's body: its "AI Agents" part, where other views send
// the user ("General › AI Agents"), scrolling when the setup terminal makes
// it tall.
Item {
    id: root
    property var paneModel: null

    Flickable {
        id: scroller
        objectName: "generalScroller"
        anchors.fill: parent
        contentHeight: section.implicitHeight + 36 + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        AgentSetupSection {
            id: section
            objectName: "agentSetupSection"
            x: 28
            y: 36
            width: scroller.width - 56
        }
    }
}
