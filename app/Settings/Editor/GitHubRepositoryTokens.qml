import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// Repository tokens of the GitHub forms: suggestions from the repositories the
// connector's token can see, and under the field whether it can see every
// "owner/name" typed ("Access confirmed", or the ones it cannot).
Column {
    id: root
    property MonitorEditorModel model
    property string placeholder
    property var values: []
    property var symbolFor: function(token) { return "folder" }
    property alias tokens: choices
    signal edited(var values)
    spacing: 4

    EditorChoiceTokens {
        id: choices
        width: root.width
        model: root.model
        list: "repositories"
        placeholder: root.placeholder
        values: root.values
        onEdited: (list) => root.edited(list)
        Component.onCompleted: field.symbolFor = Qt.binding(function() { return root.symbolFor })
    }
    Text {
        id: reach
        objectName: "reach"
        readonly property var judged: (root.values || []).filter(t => EditorMenus.gitHubRepositoriesApplies(t))
        readonly property var missing: {
            const ids = choices.picker.choices.map(c => c.id.toLowerCase())
            return judged.filter(t => ids.indexOf(t.toLowerCase()) < 0)
        }
        visible: judged.length > 0 && choices.picker.problem === "" && (choices.picker.loading || choices.picker.loaded)
        x: 1
        width: root.width - 1
        text: choices.picker.loading ? "Checking access…"
            : (missing.length === 0 ? "Access confirmed" : EditorMenus.gitHubRepositoriesMissing(missing))
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: !choices.picker.loading && missing.length > 0 ? Island.tint.warning : Island.ink.secondary
        wrapMode: Text.Wrap
    }
}
