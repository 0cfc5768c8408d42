import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings
import Quenlark.Theme

// Confirms deleting a connector: what happens to the monitors that run on
// it and to its secret, the monitors by name, and the last failure. Escape
// cancels; "Delete Connector" has no key of its own.
C.Popup {
    id: root
    property ConnectorsPaneModel paneModel
    modal: true
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(20, (parent.height - height) / 3) : 0
    width: 420
    padding: 20
    closePolicy: C.Popup.CloseOnEscape
    onClosed: if (paneModel && paneModel.showsSheet) paneModel.cancelDelete()
    background: Rectangle { radius: 12; color: Island.fill.window; border.color: Island.fill.windowEdge }
    contentItem: Column {
        objectName: "deleteSheet"
        spacing: 14
        Row {
            spacing: 12
            ProviderMark {
                anchors.verticalCenter: parent.verticalCenter
                size: 28
                provider: root.paneModel ? root.paneModel.sheetProvider : ""
                name: root.paneModel ? root.paneModel.sheetMark.name : ""
                tint: root.paneModel && root.paneModel.sheetMark.color ? root.paneModel.sheetMark.color : Island.ink.secondary
            }
            Column {
                width: 420 - 40 - 40
                spacing: 2
                Text {
                    objectName: "sheetTitle"
                    width: parent.width
                    text: root.paneModel ? root.paneModel.sheetTitle : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Island.ink.primary
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: root.paneModel ? root.paneModel.sheetSubtitle : ""
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    font.pointSize: 8.625
                    color: Island.ink.secondary
                    elide: Text.ElideMiddle
                }
            }
        }
        Text {
            objectName: "sheetConsequence"
            width: 380
            text: root.paneModel ? root.paneModel.sheetConsequence : ""
            textFormat: Text.PlainText
            font.pointSize: 9.375
            color: Island.ink.secondary
            wrapMode: Text.Wrap
        }
        Item {
            visible: root.paneModel && root.paneModel.sheetMonitors.length > 0
            width: 380
            height: visible ? monitorColumn.implicitHeight : 0
            IslandGroup { anchors.fill: parent }
            Column {
                id: monitorColumn
                width: parent.width
                Repeater {
                    model: root.paneModel ? root.paneModel.sheetMonitors : []
                    delegate: Column {
                        required property string modelData
                        required property int index
                        width: monitorColumn.width
                        IslandDivider { visible: index > 0; width: parent.width; leading: 12 }
                        Item {
                            width: parent.width
                            height: 30
                            Text {
                                objectName: "sheetMonitor"
                                x: 12
                                width: parent.width - 24
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData
                                textFormat: Text.PlainText
                                font: Island.font.rowTitle
                                color: Island.ink.primary
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }
        Row {
            visible: root.paneModel && root.paneModel.sheetError !== ""
            spacing: 6
            KitSymbol { name: "exclamationmark.triangle.fill"; size: 12; color: Island.tint.error }
            Text {
                objectName: "sheetError"
                width: 360
                text: root.paneModel ? root.paneModel.sheetError : ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Island.tint.error
                wrapMode: Text.Wrap
            }
        }
        Row {
            topPadding: 4
            anchors.right: parent.right
            spacing: 8
            SettingsButton { objectName: "sheetCancel"; text: "Cancel"; onClicked: root.paneModel.cancelDelete() }
            SettingsButton {
                objectName: "sheetDelete"
                text: "Delete Connector"
                destructive: true
                onClicked: root.paneModel.confirmDelete()
            }
        }
    }
}
