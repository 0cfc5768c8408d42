import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// Removable chips and a text input; typed text becomes tokens on Return, on
// a separator and when the field loses focus. Suggestions from the known
// choices show below while the field has focus.
Column {
    id: root
    property alias model: tokens
    property alias tokens: tokens.tokens
    property alias choices: tokens.choices
    property alias placeholder: tokens.placeholder
    property alias searches: tokens.searches
    property alias input: input
    // A token's symbol name, or "" for none.
    property var symbolFor: function(token) { return "" }
    property bool overSuggestions: false
    spacing: 4

    TokenFieldModel { id: tokens }

    Item {
        id: field
        width: root.width
        height: Math.max(28, flow.implicitHeight + 8)
        Rectangle { anchors.fill: parent; radius: 8; color: Island.fill.control }
        FieldEdge { anchors.fill: parent; radius: 8; focused: input.activeFocus }
        TapHandler { onTapped: input.forceActiveFocus() }
        FlowLayout {
            id: flow
            objectName: "flow"
            x: tokens.tokens.length > 0 ? 4 : 9
            y: 4
            width: parent.width - x - 9
            spacing: 4
            lineSpacing: 4
            Repeater {
                model: tokens.tokens
                Rectangle {
                    id: chip
                    required property string modelData
                    objectName: "chip"
                    implicitWidth: chipRow.implicitWidth + 8
                    implicitHeight: 20
                    radius: 4
                    color: Island.fill.selected
                    border.width: 1
                    border.color: Island.fill.controlEdge
                    Row {
                        id: chipRow
                        x: 6
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        KitSymbol {
                            visible: root.symbolFor(chip.modelData) !== ""
                            name: root.symbolFor(chip.modelData)
                            size: 9.5
                            color: Island.ink.secondary
                        }
                        Text {
                            text: tokens.label(chip.modelData)
                            textFormat: Text.PlainText
                            font.family: "monospace"
                            font.pixelSize: 12
                            color: Island.ink.primary
                        }
                        Item {
                            objectName: "remove"
                            width: 14; height: 14
                            Accessible.role: Accessible.Button
                            Accessible.name: "Remove " + chip.modelData
                            KitSymbol { anchors.centerIn: parent; name: "xmark"; size: 7.5; semibold: true; color: Island.ink.secondary }
                            TapHandler { onTapped: tokens.remove(chip.modelData) }
                        }
                    }
                }
            }
            Item {
                implicitWidth: Math.max(160, input.contentWidth + 4)
                implicitHeight: 20
            TextInput {
                id: input
                anchors.fill: parent
                verticalAlignment: TextInput.AlignVCenter
                color: Island.ink.primary
                selectByMouse: true
                font.pixelSize: Kit.usesMonospacedFont(true, tokens.prompt, text) ? 12 : 13
                font.family: Kit.usesMonospacedFont(true, tokens.prompt, text) ? "monospace" : Island.font.pageSubtitle.family
                text: tokens.text
                // While text is typed, Return makes it a token before it is
                // anything else (a window's default button waits).
                readonly property bool takesReturn: text !== ""
                onTextEdited: tokens.edit(text)
                onAccepted: tokens.commit()
                onActiveFocusChanged: if (!activeFocus) tokens.commit()
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Backspace)
                        event.accepted = tokens.backspace()
                }
                Text {
                    visible: input.text === ""
                    anchors.fill: parent
                    verticalAlignment: Text.AlignVCenter
                    text: tokens.prompt
                    textFormat: Text.PlainText
                    font: input.font
                    color: Island.ink.tertiary
                }
            }
            }
        }
    }

    Item {
        objectName: "suggestions"
        visible: (input.activeFocus || root.overSuggestions) && tokens.suggestions.length > 0
        width: root.width
        height: list.implicitHeight + 8
        IslandInset { anchors.fill: parent }
        HoverHandler { onHoveredChanged: root.overSuggestions = hovered }
        Column {
            id: list
            y: 4
            width: parent.width
            Repeater {
                model: tokens.suggestions
                Item {
                    required property var modelData
                    width: list.width
                    height: 24
                    Rectangle { anchors.fill: parent; color: rowHover.hovered ? Island.fill.hover : "transparent" }
                    HoverHandler { id: rowHover }
                    Row {
                        x: 9
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Text { text: modelData.title; textFormat: Text.PlainText; font.pixelSize: 12; color: Island.ink.primary }
                        Text {
                            visible: modelData.detail !== ""
                            text: modelData.detail
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: Island.ink.tertiary
                        }
                    }
                    TapHandler {
                        onTapped: {
                            tokens.choose(modelData.id)
                            root.overSuggestions = false
                            input.forceActiveFocus()
                        }
                    }
                }
            }
        }
    }
}
