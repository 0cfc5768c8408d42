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
        hint: root.model.agentFolderHint
        hintIsProblem: root.model.agentFolderHintIsProblem
        width: parent.width
        EditorTextField {
            objectName: "agentFolder"
            width: parent.width
            monospaced: true
            placeholder: "None: type a folder, such as ~/src/app"
            value: root.model.agentFolder
            onEdited: (text) => root.model.agentFolder = text
        }
    }
    LabeledField {
        label: "Agents"
        hint: root.model.agentsHint
        width: parent.width
        Flow {
            width: parent.width
            spacing: 6
            Repeater {
                model: root.model.agentOptions
                ToggleChip {
                    required property var modelData
                    objectName: "agent_" + modelData.id
                    text: modelData.title
                    checked: modelData.chosen
                    enabled: modelData.enabled
                    onToggled: root.model.toggleAgent(modelData.id)
                }
            }
        }
    }
}
