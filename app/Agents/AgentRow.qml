import QtQuick
import QtQuick.Controls.Basic as Controls
import Quenlark.Agents
import Quenlark.Settings
import Quenlark.Theme

// One session in the Agents list: its badge, title, origin and detail, its
// state's capsule; a click opens its page, the context menu its actions.
Item {
    id: root
    property var row: ({})
    signal open()
    signal openSubject()
    implicitHeight: content.implicitHeight + 24

    AgentSessionModel { id: session; sessionId: root.row.id }

    Rectangle {
        anchors.fill: parent
        color: hover.hovered ? Island.fill.hover : "transparent"
        Behavior on color { ColorAnimation { duration: Island.motion.quickDuration } }
    }
    HoverHandler { id: hover }
    TapHandler { acceptedButtons: Qt.LeftButton; onTapped: root.open() }
    TapHandler { acceptedButtons: Qt.RightButton; onTapped: menu.popup() }

    Row {
        id: content
        x: 14
        y: 12
        width: parent.width - 28
        spacing: 12
        AgentBadge { kind: root.row.kind; ring: AgentTones.color(root.row.ringTone); anchors.verticalCenter: parent.verticalCenter }
        Column {
            spacing: 5
            width: content.width - 30 - capsule.width - chevron.width - 36
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "rowTitle"
                width: parent.width
                text: root.row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: root.row.runs ? Font.DemiBold : Font.Medium
                color: Island.ink.primary
            }
            AgentOrigin { chips: session.chips }
            Text {
                objectName: "rowDetail"
                width: parent.width
                text: root.row.detail
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
                color: Island.ink.tertiary
            }
        }
        StatusCapsule {
            id: capsule
            text: root.row.word
            tint: AgentTones.color(root.row.capsuleTone)
            showsDot: true
            anchors.verticalCenter: parent.verticalCenter
        }
        KitSymbol {
            id: chevron
            name: "chevron.right"
            size: 11
            semibold: true
            color: hover.hovered ? Island.ink.secondary : Island.ink.tertiary
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Controls.Menu {
        id: menu
        Controls.MenuItem { text: "Open"; onTriggered: root.open() }
        Controls.MenuItem { text: root.row.subject === "alert" ? "Open Alert" : "Open Monitor"; onTriggered: root.openSubject() }
        Controls.MenuSeparator {}
        Repeater {
            model: session.menu
            Controls.MenuItem {
                required property string modelData
                text: modelData
                onTriggered: session.perform(modelData)
            }
        }
    }
}
