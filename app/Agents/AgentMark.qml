import QtQuick
import Quenlark.Agents
import Quenlark.Theme

// An agent's mark: our own simple sign in the agent's colour on a ring of
// the same colour (a letter or a shape, so that agents whose names begin
// alike still look apart).
Item {
    id: root
    property string kind
    property real size: 13
    implicitWidth: size
    implicitHeight: size
    readonly property color tint: AgentViews.markColor(kind)
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.18)
        border.width: Math.max(1, root.size / 12)
        border.color: root.tint
    }
    Text {
        anchors.centerIn: parent
        visible: text !== ""
        text: AgentViews.markSign(root.kind)
        textFormat: Text.PlainText
        font.pixelSize: Math.max(6, root.size * 0.58)
        font.weight: Font.Bold
        color: root.tint
    }
    Symbol {
        anchors.centerIn: parent
        visible: name !== ""
        name: AgentViews.markSymbol(root.kind)
        size: Math.max(6, root.size * 0.62)
        color: root.tint
    }
}
