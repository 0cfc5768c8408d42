import QtQuick
import Quenlark.Agents
import Quenlark.Settings

// A session's buttons: Stop or Resume (neither while preparing), then
// Archive or Unarchive; small and plain in the dock's compact form.
Row {
    id: root
    property AgentSessionModel session
    property bool compact: false
    spacing: 8

    SettingsButton {
        objectName: "firstAction"
        visible: root.session && root.session.firstAction !== ""
        text: root.session && root.session.firstAction === "stop" ? "Stop" : "Resume"
        symbol: root.session && root.session.firstAction === "stop" ? "stop.fill" : "play.fill"
        kind: root.session && root.session.firstAction === "resume" && !root.compact ? "prominent" : "standard"
        size: root.compact ? "small" : "regular"
        onClicked: root.session.perform(text)
    }
    SettingsButton {
        objectName: "secondAction"
        text: root.session && root.session.secondAction === "unarchive" ? "Unarchive" : "Archive"
        symbol: root.session && root.session.secondAction === "unarchive" ? "tray.and.arrow.up" : "archivebox"
        size: root.compact ? "small" : "regular"
        onClicked: root.session.perform(text)
    }
}
