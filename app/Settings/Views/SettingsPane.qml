import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// One section's pane: its header, then its body. A body no part has plugged
// in yet says so.
Item {
    id: root
    property SettingsPaneModel model
    property var paneSources: ({})

    PaneHeader {
        id: header
        objectName: "paneHeader"
        width: parent.width
        model: root.model
    }
    Loader {
        id: body
        objectName: "paneBody"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        source: root.model && root.paneSources[root.model.section] ? root.paneSources[root.model.section] : ""
        sourceComponent: source == "" ? notBuilt : undefined
        // A registered body reads the pane's routes through its model.
        onLoaded: if (item && item.hasOwnProperty("paneModel")) item.paneModel = root.model
    }
    Component {
        id: notBuilt
        Item {
            Text {
                objectName: "notBuilt"
                anchors.centerIn: parent
                text: "This pane is not built yet."
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Island.ink.tertiary
            }
        }
    }
}
