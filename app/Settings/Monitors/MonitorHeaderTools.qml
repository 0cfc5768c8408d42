import QtQuick
import QtQuick.Controls
import Quenlark.Settings
import Quenlark.Theme

// The header's actions on a monitor's page: Check Now, Edit, More (pause or
// resume, delete) and Mark as Seen while it has unseen rows.
Row {
    id: root
    property MonitorsPaneModel paneModel
    spacing: 10
    visible: paneModel && paneModel.page === "monitor" && actions.exists
    MonitorPageModel {
        id: actions
        loads: false
        pane: root.paneModel
        monitorID: root.paneModel && root.paneModel.page === "monitor" ? root.paneModel.monitorID : ""
    }
    SettingsButton {
        objectName: "checkNow"
        symbol: "arrow.clockwise"
        text: "Check Now"
        enabled: actions.canCheck
        onClicked: actions.checkNow()
        ToolTipText { shown: parent.hoverFlag; text: actions.checkHelp }
    }
    SettingsButton {
        objectName: "editMonitor"
        symbol: "gearshape"
        text: "Edit"
        enabled: actions.canRun
        onClicked: actions.edit()
    }
    SettingsButton {
        id: more
        objectName: "moreActions"
        symbol: "ellipsis"
        text: "More"
        onClicked: moreMenu.popup(more, 0, more.height + 4)
        Menu {
            id: moreMenu
            MenuItem { objectName: "pauseMonitor"; text: actions.paused ? "Resume" : "Pause"; enabled: actions.canRun; onTriggered: actions.togglePause() }
            MenuSeparator {}
            MenuItem { objectName: "deleteMonitorItem"; text: "Delete\u2026"; onTriggered: actions.requestDelete() }
        }
    }
    SettingsButton {
        objectName: "markSeen"
        visible: actions.showsMarkSeen
        kind: "prominent"
        symbol: "checkmark"
        text: "Mark as Seen"
        onClicked: actions.markSeen()
    }
}
