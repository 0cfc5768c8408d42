import QtQuick
import Quenlark.Agents
import Quenlark.Settings
import Quenlark.Theme

// A session's page in the Agents pane: where it came from, links back to its
// alert and monitor while they exist, the folder it works in, and its
// terminal area.
Item {
    id: root
    property string sessionId
    signal openAlert(string id)
    signal openMonitor(string id)

    AgentSessionModel { id: session; sessionId: root.sessionId }

    Text {
        objectName: "gone"
        visible: !session.exists
        anchors.centerIn: parent
        text: "This session no longer exists."
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Island.ink.secondary
    }
    Column {
        visible: session.exists
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        anchors.topMargin: 6
        anchors.bottomMargin: 24
        spacing: 12
        Item {
            id: header
            width: parent.width
            height: 32
            Row {
                id: leading
                spacing: 10
                anchors.verticalCenter: parent.verticalCenter
                AgentSessionActions { session: session; anchors.verticalCenter: parent.verticalCenter }
                AgentOrigin { chips: session.chips; anchors.verticalCenter: parent.verticalCenter }
                LinkButton {
                    objectName: "openAlert"
                    visible: session.opensAlert
                    text: "Open Alert \u2197"
                    onClicked: root.openAlert(session.alertId())
                    anchors.verticalCenter: parent.verticalCenter
                }
                LinkButton {
                    objectName: "openMonitor"
                    visible: session.opensMonitor
                    text: "Open Monitor \u2197"
                    onClicked: root.openMonitor(session.monitorId())
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            // The folder gives way first: the links keep their size.
            Item {
                id: folderLabel
                readonly property real room: Math.max(0, header.width - leading.width - 12)
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(folderSymbol.width + 5 + folderText.implicitWidth, room)
                height: 16
                clip: true
                KitSymbol { id: folderSymbol; name: "folder"; size: 10; color: Island.ink.tertiary; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    id: folderText
                    objectName: "folder"
                    x: folderSymbol.width + 5
                    width: Math.max(0, folderLabel.width - x)
                    anchors.verticalCenter: parent.verticalCenter
                    text: session.workingDirectory
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    font.pixelSize: 11
                    elide: Text.ElideLeft
                    color: Island.ink.tertiary
                    HoverHandler { id: folderHover }
                    ToolTipText { shown: folderHover.hovered; text: "Where the agent runs: " + session.workingDirectory }
                }
            }
        }
        Item {
            width: parent.width
            height: parent.height - header.height - 12
            AgentSessionContent { anchors.fill: parent; session: session }
            Rectangle { anchors.fill: parent; radius: 12; color: "transparent"; border.width: 1; border.color: Island.fill.groupEdge }
        }
    }
}
