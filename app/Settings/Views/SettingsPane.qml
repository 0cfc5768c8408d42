import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// One section's pane: its header, then its body. A body no part has plugged
// in yet says so.
Item {
    id: root
    property SettingsPaneModel model
    property var paneSources: ({})
    property var paneModels: ({})
    property var paneTools: ({})
    // Room the window's own buttons take at the header's end.
    property real titleButtonsEndInset: 0

    PaneHeader {
        id: header
        objectName: "paneHeader"
        width: parent.width
        model: root.model
        endInset: root.titleButtonsEndInset
        toolsSource: root.model && root.paneTools[root.model.section] ? root.paneTools[root.model.section] : ""
        badgeSource: root.model && root.paneTools[root.model.section + ".badge"] ? root.paneTools[root.model.section + ".badge"] : ""
        paneModels: root.paneModels
    }
    Loader {
        id: body
        objectName: "paneBody"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        readonly property bool built: root.model !== null && root.paneSources[root.model.section] !== undefined
        source: built ? root.paneSources[root.model.section] : ""
        // A body added with a model of its own reads that; a registered one
        // reads the pane's routes through the pane's model.
        onLoaded: if (item && ("paneModel" in item))
            item.paneModel = root.paneModels[root.model.section] !== undefined ? root.paneModels[root.model.section] : root.model
    }
}
