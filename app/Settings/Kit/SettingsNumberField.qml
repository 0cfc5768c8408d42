import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A whole-number input: only digits are kept; the value is the model's.
FieldSurface {
    id: root
    property string placeholder
    property alias model: numbers
    // The bound value as a QML number; the model keeps the exact integer.
    property real value: 0
    signal edited(real value)
    property alias input: input
    focused: input.activeFocus
    implicitWidth: 120
    NumberFieldModel {
        id: numbers
        onValueEdited: (typed) => { root.value = typed; root.edited(typed) }
    }
    onValueChanged: numbers.value = value
    Component.onCompleted: { numbers.value = value; numbers.appear() }
    TextInput {
        id: input
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: TextInput.AlignRight
        clip: true
        color: Island.ink.primary
        selectByMouse: true
        font.pixelSize: 13
        text: numbers.text
        onTextEdited: {
            numbers.edit(text)
            // The model may keep its text while the input shows more.
            if (text !== numbers.text)
                text = numbers.text
        }
        Text {
            visible: input.text === ""
            anchors.fill: parent
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            text: root.placeholder
            textFormat: Text.PlainText
            font: input.font
            color: Island.ink.tertiary
        }
    }
}
