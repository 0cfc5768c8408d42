import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// Tokens picked from a list the monitor's connector offers, or typed. The
// list loads through the editor's choice source; a list that cannot load
// says so below, and the values are typed instead.
Column {
    id: root
    property MonitorEditorModel model
    property string list
    property var within: ({})
    property bool searches: false
    property string placeholder
    property string symbol: ""
    property var values: []
    property alias field: tokens
    property alias picker: picker
    signal edited(var values)
    spacing: 4

    ChoicePickerModel {
        id: picker
        source: root.model ? root.model.choiceSource : null
        list: root.list
        within: root.within
        kept: root.values
        search: root.searches ? tokens.model.text : ""
    }
    EditorTokenField {
        id: tokens
        objectName: "tokens"
        width: root.width
        placeholder: root.placeholder
        searches: root.searches
        choices: picker.choices
        symbolFor: function(token) { return root.symbol }
        values: root.values
        onEdited: (list) => root.edited(list)
    }
    Text {
        objectName: "choiceProblem"
        visible: picker.problem !== ""
        x: 1
        width: root.width - 1
        text: picker.problem
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Island.tint.warning
        wrapMode: Text.Wrap
    }
}
