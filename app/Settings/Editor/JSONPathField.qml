import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A JSON path with a sample of the answer: "Load Sample" fetches the address
// typed above, and the preview lists what the path reaches in it.
LabeledField {
    id: root
    property MonitorEditorModel model
    property string path
    property string url
    property string placeholder
    signal edited(string text)
    readonly property JSONSampleModel sample: JSONSampleModel {
        editor: root.model
        url: root.url
        path: root.path
    }
    Column {
        width: root.width
        spacing: 8
        Row {
            width: parent.width
            spacing: 10
            EditorTextField {
                objectName: "pathBox"
                width: parent.width - sampleButton.width - 10
                anchors.verticalCenter: parent.verticalCenter
                monospaced: true
                placeholder: root.placeholder
                value: root.path
                onEdited: (text) => root.edited(text)
            }
            SettingsButton {
                id: sampleButton
                objectName: "sampleButton"
                anchors.verticalCenter: parent.verticalCenter
                text: root.sample.buttonTitle
                enabled: root.sample.canLoad
                onClicked: root.sample.load()
            }
        }
        Text {
            objectName: "sampleFailure"
            visible: root.sample.failure !== ""
            width: parent.width
            text: root.sample.failure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Island.tint.error
        }
        Item {
            objectName: "samplePreview"
            visible: root.sample.shown
            width: parent.width
            height: visible ? matches.implicitHeight + 16 : 0
            IslandInset { anchors.fill: parent; radius: 8 }
            Column {
                id: matches
                x: 12
                y: 8
                width: parent.width - 24
                spacing: 3
                TextEdit {
                    objectName: "previewError"
                    visible: root.sample.previewError !== ""
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: root.sample.previewError
                    font.pixelSize: 11
                    font.family: "monospace"
                    color: Island.tint.error
                }
                Repeater {
                    model: root.sample.previewRows
                    Row {
                        id: match
                        required property var modelData
                        required property int index
                        objectName: "previewRow_" + index
                        width: matches.width
                        spacing: 8
                        TextEdit {
                            id: matchPath
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            text: match.modelData.path
                            font.pixelSize: 11
                            font.family: "monospace"
                            color: Island.ink.tertiary
                        }
                        TextInput {
                            objectName: "previewValue"
                            width: Math.max(0, match.width - matchPath.width - matchType.width - 16)
                            readOnly: true
                            selectByMouse: true
                            clip: true
                            text: match.modelData.text
                            font.pixelSize: 11
                            font.family: "monospace"
                            color: Island.ink.primary
                        }
                        TextEdit {
                            id: matchType
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            text: match.modelData.type
                            font.pixelSize: 11
                            font.family: "monospace"
                            color: Island.ink.tertiary
                        }
                    }
                }
                TextEdit {
                    objectName: "previewNote"
                    visible: root.sample.previewNote !== ""
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: root.sample.previewNote
                    font.pixelSize: 11
                    font.family: "monospace"
                    color: Island.ink.tertiary
                }
            }
        }
    }
}
