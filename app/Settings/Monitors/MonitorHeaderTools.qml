import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The header's actions on a monitor's page: the notch mode (in the rings
// style), Check now, Edit, More (pause or resume, delete) and Mark as seen
// while it has unseen rows.
Row {
    id: root
    property MonitorsPaneModel paneModel
    spacing: 10
    visible: paneModel && paneModel.page === "monitor" && actions.exists
    // Hidden, it takes no room: the header's loader sizes itself by it, and
    // would cut the titles of the other pages short.
    width: visible ? implicitWidth : 0
    height: visible ? implicitHeight : 0
    MonitorPageModel {
        id: actions
        loads: false
        pane: root.paneModel
        monitorID: root.paneModel && root.paneModel.page === "monitor" ? root.paneModel.monitorID : ""
    }
    SettingsButton {
        id: notch
        objectName: "notchMode"
        visible: actions.ringsStyle
        symbol: actions.inNotchNow ? "rectangle.righthalf.inset.filled" : "square"
        text: actions.notchMode === "always" ? "Always" : "On alert"
        onClicked: notchMenu.openBelow(notch)
        ToolTipText {
            shown: notch.hoverFlag
            text: "Whether it sits in the island always, or only while it alerts"
        }
        KitMenu {
            id: notchMenu
            objectName: "notchMenu"
            entries: [
                { id: "always", text: "Always in the island", checked: actions.notchMode === "always" },
                { id: "onAlert", text: "Only when it alerts", checked: actions.notchMode !== "always" }
            ]
            onTriggered: (id) => actions.setNotchMode(id)
        }
    }
    SettingsButton {
        id: check
        objectName: "checkNow"
        symbol: "arrow.clockwise"
        text: "Check now"
        enabled: actions.canCheck
        onClicked: actions.checkNow()
        ToolTipText { shown: check.hoverFlag; text: actions.checkHelp }
    }
    SettingsButton {
        id: edit
        objectName: "editMonitor"
        symbol: "pencil"
        text: "Edit"
        enabled: actions.canRun
        onClicked: actions.edit()
        ToolTipText { shown: edit.hoverFlag; text: "Change its query, schedule and alert" }
    }
    SettingsButton {
        id: more
        objectName: "moreActions"
        symbol: "ellipsis"
        text: "More"
        onClicked: moreMenu.openBelow(more)
        ToolTipText {
            shown: more.hoverFlag && !moreMenu.opened
            text: actions.paused ? "Resume it, or delete it" : "Pause it, or delete it"
        }
        KitMenu {
            id: moreMenu
            objectName: "moreMenu"
            entries: [
                { id: "pause", text: actions.paused ? "Resume" : "Pause",
                  symbol: actions.paused ? "play.fill" : "pause.fill", enabled: actions.canRun },
                { separator: true },
                { id: "delete", text: "Delete\u2026", symbol: "trash", destructive: true }
            ]
            onTriggered: (id) => {
                if (id === "pause")
                    actions.togglePause()
                else if (id === "delete")
                    actions.requestDelete()
            }
        }
    }
    // Comes and goes scaling from 95 % with a fade.
    SettingsButton {
        objectName: "markSeen"
        visible: opacity > 0
        opacity: actions.showsMarkSeen ? 1 : 0
        // The button's own scale behaviour animates it.
        scale: !actions.showsMarkSeen ? 0.95 : pressed ? 0.97 : 1
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
        kind: "prominent"
        symbol: "checkmark"
        text: "Mark as seen"
        onClicked: actions.markSeen()
    }
}
