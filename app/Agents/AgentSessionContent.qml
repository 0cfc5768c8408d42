import QtQuick
import QtQuick.Controls.Basic as Controls
import Quenlark.Agents
import Quenlark.Settings
import Quenlark.Theme

// A session's terminal area: the terminal while the hub holds one (drawn by
// the hub's terminal view, loaded by URL), and what stands in its place
// while preparing, after a failed start and once it ended.
Item {
    id: root
    property AgentSessionModel session
    property bool canOpenSetup: false
    signal openSetup()

    Rectangle { anchors.fill: parent; color: Qt.rgba(0.075, 0.075, 0.075, 1) }

    Loader {
        id: terminal
        objectName: "terminalView"
        anchors.fill: parent
        active: root.session !== null && root.session.terminal !== null && AgentViews.terminalView.toString() !== ""
        source: active ? AgentViews.terminalView : ""
        onLoaded: {
            item.terminal = Qt.binding(function() { return root.session ? root.session.terminal : null })
            item.takesFocus = Qt.binding(function() { return root.session ? root.session.takesFocus : false })
            root.session.terminalShown()
        }
    }

    // Preparing.
    Column {
        visible: root.session && root.session.overlay === "preparing"
        anchors.centerIn: parent
        width: Math.min(460, parent.width - 40)
        spacing: 10
        Controls.BusyIndicator { running: parent.visible; width: 20; height: 20; anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Gathering the alert's context\u2026"
            textFormat: Text.PlainText
            font: Island.font.rowDetail
            color: Island.ink.secondary
        }
    }
    // A failed start.
    Column {
        visible: root.session && root.session.overlay === "failed"
        anchors.centerIn: parent
        width: Math.min(460, parent.width - 40)
        spacing: 10
        KitSymbol { name: "exclamationmark.triangle.fill"; size: 18; color: Island.tint.error; anchors.horizontalCenter: parent.horizontalCenter }
        TextEdit {
            objectName: "problem"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.session ? root.session.problem : ""
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: true
            font: Island.font.rowDetail
            color: Island.ink.secondary
        }
        SettingsButton {
            visible: root.session && root.session.setupButton !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.session ? root.session.setupButton : ""
            symbol: "arrow.down.circle"
            kind: "prominent"
            size: "small"
            onClicked: root.openSetup()
        }
    }
    // Ended, its terminal's last screen still shown.
    Rectangle {
        visible: root.session && root.session.overlay === "endedOverTerminal"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        width: endedRow.implicitWidth + 20
        height: endedRow.implicitHeight + 12
        radius: height / 2
        color: Qt.rgba(0.12, 0.12, 0.13, 0.92)
        border.width: 1
        border.color: Island.fill.groupEdge
        Row {
            id: endedRow
            x: 14; y: 6
            spacing: 10
            Text { text: "The agent's process ended."; textFormat: Text.PlainText; font.pixelSize: 11; color: Island.ink.secondary; anchors.verticalCenter: parent.verticalCenter }
            SettingsButton { text: "Resume"; symbol: "play.fill"; kind: "prominent"; size: "small"; onClicked: root.session.perform("Resume") }
        }
    }
    // Ended without a terminal.
    Column {
        visible: root.session && root.session.overlay === "ended"
        anchors.centerIn: parent
        spacing: 10
        Text {
            objectName: "endedText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.session ? root.session.endedText : ""
            textFormat: Text.PlainText
            font: Island.font.rowDetail
            color: Island.ink.secondary
        }
        SettingsButton { anchors.horizontalCenter: parent.horizontalCenter; text: "Resume"; symbol: "play.fill"; kind: "prominent"; size: "small"; onClicked: root.session.perform("Resume") }
    }
}
