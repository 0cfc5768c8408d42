import QtQuick
import Quenlark.Agents
import Quenlark.Notch

// The agent card on the island: the session's conversation card bound to
// the wiring the view model builds for the session that shows. A switch to
// another session of the same cell rebuilds the wiring; while the card
// fades out after closing it keeps what it showed. It asks for the height
// of its content.
AgentNotchCard {
    id: card
    objectName: "islandAgentCard"
    property NotchViewModel island: null
    property AgentCardWiring wiring: null
    signal closeRequested()
    readonly property string shownSession: island ? (island.agentCardSession.sessionId ?? "") : ""

    implicitHeight: contentHeight
    sessionId: wiring ? wiring.sessionId : ""
    openHelp: wiring ? wiring.openHelp : ""
    link: wiring && wiring.link ? wiring.link : null
    onShownSessionChanged: rebuild()
    onIslandChanged: rebuild()
    onOpen: if (wiring) wiring.open()
    onClose: wiring ? wiring.close() : closeRequested()
    onShow: (id) => { if (wiring) wiring.show(id) }
    onFollow: if (wiring) wiring.follow()

    function rebuild() {
        if (!island || shownSession.length === 0 || (wiring && wiring.sessionId === shownSession))
            return
        const made = island.agentCardContent(island.agentCardSession.cellId, shownSession)
        if (made)
            wiring = made
    }
}
