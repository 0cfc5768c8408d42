import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The Monitors section: the list (or its empty state), the two creation
// steps, the editor and a monitor's page, as the route says. Every new
// route makes a new page, which sharpens in from a blur.
Item {
    id: root
    property MonitorsPaneModel paneModel

    function pick(page) {
        switch (page) {
        case "empty": return emptyScreen
        case "list": return listScreen
        case "providers": return providerScreen
        case "kinds": return kindScreen
        case "editor": return editorScreen
        case "monitor": return monitorScreen
        }
        return null
    }

    Loader {
        id: screen
        objectName: "monitorsScreen"
        anchors.top: problemBanner.visible ? problemBanner.bottom : parent.top
        anchors.topMargin: problemBanner.visible ? 8 : 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        property string key: root.paneModel ? root.paneModel.routeKey : ""
        onKeyChanged: {
            sourceComponent = null
            sourceComponent = root.pick(root.paneModel ? root.paneModel.page : "")
            opacity = 0
            reveal.restart()
        }
        Component.onCompleted: sourceComponent = root.pick(root.paneModel ? root.paneModel.page : "")
        NumberAnimation { id: reveal; target: screen; property: "opacity"; to: 1; duration: 240; easing.type: Easing.OutQuad }
    }

    Component { id: emptyScreen; MonitorEmptyState { paneModel: root.paneModel } }
    Component { id: listScreen; MonitorList { paneModel: root.paneModel } }
    Component { id: providerScreen; MonitorProviderStep { paneModel: root.paneModel } }
    Component { id: kindScreen; MonitorKindStep { paneModel: root.paneModel } }
    // The monitor editor's page, opened on the file or on the new monitor's
    // kind, connector and starting query; a new monitor from an example starts
    // with the example's title, table check and alert rule.
    Component {
        id: editorScreen
        MonitorEditorPage {
            id: editorPage
            path: root.paneModel.editorFilePath
            kindId: root.paneModel.editorIsNew ? root.paneModel.editorKind : ""
            connectorName: root.paneModel.editorConnector
            startQuery: root.paneModel.editorQuery
            startTitle: root.paneModel.editorIsNew ? root.paneModel.editorTitle : ""
            startRule: root.paneModel.editorIsNew ? root.paneModel.editorRule : ({})
            startAlert: root.paneModel.editorIsNew ? root.paneModel.editorAlert : ""
            onSaved: (path) => root.paneModel.editorSaved(path)
            onCancelled: root.paneModel.editorCancelled()
        }
    }
    Component { id: monitorScreen; MonitorPage { paneModel: root.paneModel; monitorID: root.paneModel.monitorID } }

    // An action the watch center could not carry out (a move to the trash).
    Rectangle {
        id: problemBanner
        objectName: "paneProblem"
        visible: root.paneModel && root.paneModel.problem !== ""
        x: 28; y: 4
        width: parent.width - 56
        height: visible ? problemRow.implicitHeight + 20 : 0
        radius: 12
        color: Qt.rgba(Island.tint.error.r, Island.tint.error.g, Island.tint.error.b, 0.10)
        border.color: Qt.rgba(Island.tint.error.r, Island.tint.error.g, Island.tint.error.b, 0.30)
        Row {
            id: problemRow
            x: 14; y: 10
            width: parent.width - 28
            spacing: 10
            KitSymbol { name: "exclamationmark.triangle.fill"; size: 12; color: Island.tint.error }
            Text {
                objectName: "paneProblemText"
                width: parent.width - 60
                text: root.paneModel ? root.paneModel.problem : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Island.ink.primary
            }
            IconButton {
                symbol: "xmark"
                help: "Dismiss"
                onClicked: root.paneModel.clearProblem()
            }
        }
    }

    DeleteConfirmation {
        id: confirm
        objectName: "deleteMonitor"
        parent: root
        name: root.paneModel ? root.paneModel.deletingName : ""
        consequence: "Its file is moved to the Trash, where you can restore it. Its alerts stay."
        item: root.paneModel ? root.paneModel.deletingID : ""
        onDeleteConfirmed: captured => root.paneModel.confirmDelete(captured)
        onDismissed: if (root.paneModel && root.paneModel.deleting) root.paneModel.dismissDelete()
        Connections {
            target: root.paneModel
            function onDeletingChanged() {
                if (root.paneModel.deleting) confirm.open()
                else if (confirm.opened) confirm.close()
            }
        }
        Component.onCompleted: if (root.paneModel && root.paneModel.deleting) open()
    }
}
