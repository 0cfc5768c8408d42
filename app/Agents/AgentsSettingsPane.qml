import QtQuick
import Quenlark.Agents

// The Agents pane as the settings window's body for its "agents" section:
// its route follows the window's navigation both ways.
Item {
    id: root
    property var paneModel: null
    readonly property string navigated: paneModel && paneModel.section === "agents"
                                        ? paneModel.pageKey.replace(/[{}]/g, "") : ""

    AgentsPane {
        id: pane
        anchors.fill: parent
        onOpenAlert: (id) => root.paneModel.openAlert(id)
        onOpenMonitor: (id) => root.paneModel.openMonitor(id)
        onOpenSetup: root.paneModel.openAgentSetup()
    }
    onNavigatedChanged: pane.model.route = navigated
    Component.onCompleted: pane.model.route = navigated
    Connections {
        target: pane.model
        function onRouteChanged() {
            if (root.paneModel && pane.model.route !== root.navigated)
                root.paneModel.openAgent(pane.model.route)
        }
    }
}
