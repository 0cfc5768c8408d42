import QtQuick
import Quenlark.Agents
import Quenlark.Bar
import Quenlark.Theme

// The card panel beside the bar: one agent session's card, or the live
// conversation of an agent without a session. The content is 460 wide and
// asks for its height; the handle on top drags the card away from the bar.
Item {
    id: root
    required property BarViewModel bar

    BarPanelChrome {}

    Loader {
        id: agentCard
        objectName: "agentCardLoader"
        x: 16; y: 16
        width: 460
        height: parent.height - 32
        active: root.bar.cardKind === "agent" && root.bar.cardModel !== null
        sourceComponent: AgentNotchCard {
            readonly property AgentCardWiring wiring: root.bar.cardModel
            sessionId: wiring ? wiring.sessionId : ""
            openHelp: wiring ? wiring.openHelp : ""
            link: wiring && wiring.link ? wiring.link : null
            onOpen: wiring.open()
            onClose: wiring.close()
            onShow: (id) => wiring.show(id)
            onFollow: wiring.follow()
            onContentHeightChanged: root.bar.cardWantsHeight(contentHeight)
            Component.onCompleted: root.bar.cardWantsHeight(contentHeight)
        }
    }
    Loader {
        objectName: "conversationLoader"
        x: 16; y: 16
        width: 460
        height: parent.height - 32
        active: root.bar.cardKind === "conversation" && root.bar.cardModel !== null
        sourceComponent: BarConversationPanel {
            model: root.bar.cardModel
            Component.onCompleted: root.bar.cardWantsHeight(contentHeight)
        }
    }

    // The drag handle.
    Item {
        x: (parent.width - 96) / 2
        y: 16
        width: 96; height: 12
        Rectangle {
            anchors.centerIn: parent
            width: 32; height: 4; radius: 2
            color: Qt.rgba(1, 1, 1, 0.22)
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.OpenHandCursor
            Accessible.name: "Drag to move"
            onPressed: {
                root.bar.cardTaken()
                root.Window.window.startSystemMove()
            }
        }
    }
}
