import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// Who works on the monitor's alerts, and in which folder.
SettingsCard {
    id: root
    required property MonitorEditorModel model
    objectName: "agentsSection"
    title: "Agents"
    subtitle: "Who works on its alerts, and in which folder."
    LabeledField {
        label: "Folder"
        hint: root.model.agents.agentFolderHint
        hintIsProblem: root.model.agents.agentFolderHintIsProblem
        width: parent.width
        Row {
            width: parent.width
            spacing: 8
            EditorTextField {
                objectName: "agentFolder"
                width: parent.width - (choose.visible ? choose.width + parent.spacing : 0)
                monospaced: true
                placeholder: "None: type a folder, such as ~/src/app"
                value: root.model.agents.agentFolder
                onEdited: (text) => root.model.agents.agentFolder = text
            }
            SettingsButton {
                id: choose
                objectName: "chooseAgentFolder"
                visible: root.model.agents.canChooseFolder
                size: "small"
                text: "Choose\u2026"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: root.model.agents.chooseAgentFolder()
            }
        }
    }
    LabeledField {
        label: "Agents"
        hint: root.model.agents.agentsHint
        width: parent.width
        Flow {
            width: parent.width
            spacing: 6
            Repeater {
                model: root.model.agents.agentOptions
                ToggleChip {
                    required property var modelData
                    objectName: "agent_" + modelData.id
                    text: modelData.title
                    checked: modelData.chosen
                    enabled: modelData.enabled
                    onToggled: root.model.agents.toggleAgent(modelData.id)
                }
            }
        }
    }
}
