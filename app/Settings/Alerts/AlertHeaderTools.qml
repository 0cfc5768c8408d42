import QtQuick
import QtQuick.Controls
import Quenlark.Settings
import Quenlark.Theme

// The actions of the open alert in the window's header: what its status
// allows (snooze or unsnooze, acknowledge, resolve, reopen).
Row {
    id: root
    property AlertsPaneModel paneModel
    readonly property AlertPageModel page: paneModel ? paneModel.header : null
    objectName: "alertActions"
    spacing: 10
    visible: page !== null && page.exists
    opacity: visible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: Island.motion.quickDuration } }

    Repeater {
        model: root.page ? root.page.headerActions : []
        SettingsButton {
            required property string modelData
            objectName: "alertAction:" + modelData
            text: modelData
            symbol: ({ "Snooze": "moon.zzz", "Unsnooze": "bell", "Acknowledge": "eye",
                       "Resolve": "checkmark", "Reopen": "arrow.uturn.backward" })[modelData]
            kind: modelData === "Resolve" ? "prominent" : "standard"
            size: "regular"
            ToolTipText {
                shown: parent.hovered && text !== ""
                text: modelData === "Unsnooze" ? "Back in the island now"
                    : modelData === "Snooze" ? "Out of the island, with no sound, until then; back as new if still open" : ""
            }
            onClicked: modelData === "Snooze" ? snoozeMenu.popup() : root.page.act(modelData)
        }
    }
    KitMenu {
        id: snoozeMenu
        objectName: "snoozeMenu"
        KitMenuItem { text: root.page ? root.page.snoozeTitles[0] : ""; onTriggered: root.page.snooze(0) }
        KitMenuItem { text: root.page ? root.page.snoozeTitles[1] : ""; onTriggered: root.page.snooze(1) }
        KitMenuItem { text: root.page ? root.page.snoozeTitles[2] : ""; onTriggered: root.page.snooze(2) }
    }
}
