import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The sidebar on the left and the chosen section's pane on the right; a
// section change fades the old pane out and the new one in.
Item {
    id: root
    property SettingsSidebarModel sidebar
    property SettingsPaneModel pane
    property var paneSources: ({})
    property var paneModels: ({})
    property var paneTools: ({})
    // Room the window's own buttons take at the sidebar's top left, and at
    // the pane header's end.
    property real titleButtonsInset: 0
    property real titleButtonsEndInset: 0

    SettingsSidebar {
        id: sidebarView
        objectName: "sidebar"
        z: 1
        x: 8; y: 8
        height: parent.height - 16
        model: root.sidebar
        titleButtonsInset: root.titleButtonsInset
    }

    Item {
        id: paneArea
        anchors.left: sidebarView.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        clip: true
        SettingsPane {
            id: paneView
            objectName: "pane"
            anchors.fill: parent
            model: root.pane
            paneSources: root.paneSources
            paneModels: root.paneModels
            paneTools: root.paneTools
            titleButtonsEndInset: root.titleButtonsEndInset
        }
        Connections {
            target: root.pane
            property string shown: root.pane ? root.pane.section : ""
            function onChanged() {
                if (root.pane.section !== shown) {
                    shown = root.pane.section
                    fade.restart()
                }
            }
        }
        SequentialAnimation {
            id: fade
            PropertyAction { target: paneView; property: "opacity"; value: 0 }
            NumberAnimation { target: paneView; property: "opacity"; to: 1; duration: 240; easing.type: Easing.OutQuad }
        }
    }
}
