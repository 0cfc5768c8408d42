import QtQuick
import Quenlark.Agents

// The hub's terminal view, loaded wherever a session's terminal goes: the
// live terminal drawn cell by cell, taking the keys whenever its tab is the
// one in front (so typing reaches the agent without a click first).
AgentTerminalItem {
    id: root
    property bool takesFocus: false

    function takeKeys() {
        if (root.takesFocus && root.visible)
            root.forceActiveFocus(Qt.OtherFocusReason)
    }
    onTakesFocusChanged: takeKeys()
    onVisibleChanged: takeKeys()
    Component.onCompleted: takeKeys()
}
