import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// PLACEHOLDER for the monitor editor's page (MonitorEditorPage over its
// MonitorEditorModel), swapped in when the editor joins the pane. It shows
// what the editor would start from and offers its two outcomes: Cancel, and
// Create Monitor or Save Changes through the pane's save.
Item {
    id: root
    property MonitorsPaneModel paneModel
    property string problem: ""

    Column {
        x: 28; y: 14
        width: parent.width - 56
        spacing: 16
        visible: root.paneModel && root.paneModel.editorReady
        IslandSection {
            width: parent.width
            title: root.paneModel.editorIsNew ? "New " + root.paneModel.editorKindTitle : root.paneModel.editorTitle
            subtitle: "The monitor editor is not part of this build yet; this page saves the monitor as it starts."
            Column {
                width: parent.width
                padding: 14
                spacing: 6
                Text { objectName: "editorTitle"; text: "Title: " + root.paneModel.editorTitle; textFormat: Text.PlainText; font.pixelSize: 12; color: Island.ink.primary }
                Text { objectName: "editorKind"; text: "Kind: " + root.paneModel.editorKind; textFormat: Text.PlainText; font.pixelSize: 12; color: Island.ink.secondary }
                Text { objectName: "editorConnector"; text: "Connector: " + (root.paneModel.editorConnector === "" ? "Default" : root.paneModel.editorConnector); textFormat: Text.PlainText; font.pixelSize: 12; color: Island.ink.secondary }
                Text { visible: root.paneModel.editorFilePath !== ""; text: "File: " + root.paneModel.editorFilePath; textFormat: Text.PlainText; font.pixelSize: 12; color: Island.ink.secondary }
                Text { objectName: "editorQuery"; width: parent.width - 28; text: root.paneModel.editorQuery; textFormat: Text.PlainText; font: Island.font.mono; color: Island.ink.primary; wrapMode: Text.Wrap }
            }
        }
        Text {
            objectName: "editorProblem"
            visible: root.problem !== ""
            width: parent.width
            text: root.problem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Island.tint.error
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            SettingsButton { objectName: "editorCancel"; text: "Cancel"; onClicked: root.paneModel.editorCancelled() }
            SettingsButton {
                objectName: "editorSave"
                kind: "prominent"
                text: root.paneModel.editorIsNew ? "Create Monitor" : "Save Changes"
                onClicked: root.problem = root.paneModel.saveStart()
            }
        }
    }
}
