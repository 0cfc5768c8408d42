import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The pane header: Back on nested pages, the title and subtitle, and the
// page's tools on the right.
Item {
    id: root
    property SettingsPaneModel model
    // The tools a pane adds to the header (a QML file), and its model.
    property string toolsSource
    property string badgeSource
    // Each section's pane model, by section name.
    property var paneModels: ({})

    // The model a loader's item gets: that of the section it was made for,
    // and none once the section changed under it (the next section's model
    // is another type; the item goes with the next load).
    function modelFor(madeFor) {
        return root.model && root.model.section === madeFor && root.paneModels ? root.paneModels[madeFor] || null : null
    }
    // Room the window's own buttons take at the end of the header.
    property real endInset: 0
    implicitHeight: row.implicitHeight + 32

    Row {
        id: row
        x: 28; y: 22
        width: parent.width - 56 - root.endInset
        spacing: 12
        IconButton {
            id: back
            objectName: "back"
            visible: root.model.showsBack
            symbol: "chevron.left"
            help: "Back"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.model.back()
        }
        Loader {
            id: badge
            objectName: "paneBadge"
            property string madeFor
            source: root.badgeSource
            active: root.badgeSource !== ""
            anchors.verticalCenter: parent.verticalCenter
            // Each item keeps the section it was made for: the item a load
            // replaces lives on until it is deleted, and must not be handed
            // the next section's model in the meantime.
            onLoaded: {
                const section = root.model ? root.model.section : ""
                madeFor = section
                if ("paneModel" in item)
                    item.paneModel = Qt.binding(() => root.modelFor(section))
            }
        }
        Column {
            id: titles
            spacing: 3
            width: row.width - x - tools.width - 12
            // A long title first gives up some size; what is still cut shows
            // whole in its tooltip.
            Text {
                id: title
                objectName: "title"
                width: parent.width
                text: root.model.title
                textFormat: Text.PlainText
                font.pixelSize: 26
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 20
                font.weight: Font.Bold
                font.letterSpacing: -0.4
                color: Island.ink.primary
                elide: Text.ElideRight
                HoverHandler { id: titleHover }
                ToolTipText {
                    objectName: "titleTip"
                    shown: titleHover.hovered && title.truncated
                    text: title.text
                    x: 0
                }
            }
            Text {
                objectName: "subtitle"
                width: parent.width
                text: root.model.subtitle
                textFormat: Text.PlainText
                font: Island.font.pageSubtitle
                color: Island.ink.secondary
                elide: Text.ElideRight
            }
        }
    }
    Row {
        id: tools
        anchors.right: parent.right
        anchors.rightMargin: 28 + root.endInset
        y: 22
        height: titles.height
        spacing: 12
        SearchField {
            objectName: "monitorSearch"
            visible: root.model.showsMonitorTools
            width: 200
            anchors.verticalCenter: parent.verticalCenter
            text: root.model.monitorSearch
            onTextChanged: root.model.monitorSearch = text
        }
        ToolbarButton {
            objectName: "newMonitor"
            visible: root.model.showsMonitorTools
            symbol: "plus"
            help: "New Monitor"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.model.newMonitor()
        }
        SearchField {
            objectName: "alertSearch"
            visible: root.model.showsAlertSearch
            width: 200
            anchors.verticalCenter: parent.verticalCenter
            text: root.model.alertSearch
            onTextChanged: root.model.alertSearch = text
        }
        Loader {
            id: paneTools
            objectName: "paneTools"
            property string madeFor
            source: root.toolsSource
            anchors.verticalCenter: parent.verticalCenter
            // Each item keeps the section it was made for: the item a load
            // replaces lives on until it is deleted, and must not be handed
            // the next section's model in the meantime.
            onLoaded: {
                const section = root.model ? root.model.section : ""
                madeFor = section
                if ("paneModel" in item)
                    item.paneModel = Qt.binding(() => root.modelFor(section))
            }
        }
        ToolbarButton {
            objectName: "addConnector"
            visible: root.model.showsAddConnector
            symbol: "plus"
            help: "Add Connector"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.model.addConnector()
        }
    }
}
