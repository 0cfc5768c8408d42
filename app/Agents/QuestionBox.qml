import QtQuick
import Quenlark.Agents
import Quenlark.Theme

// The question the agent's terminal asks, with its choices as buttons that
// the pointer, the arrow keys, Return or a digit pick.
FocusScope {
    id: root
    property AgentQuestionBox box
    property color accent: Island.palette.textPrimary
    property font font: Qt.font({ family: "monospace", pixelSize: 12 })
    implicitHeight: column.implicitHeight + 28
    activeFocusOnTab: true
    // A click on the box gives it the keys.
    TapHandler { onTapped: root.forceActiveFocus() }

    Keys.onPressed: (event) => {
        if (!root.box)
            return
        switch (event.key) {
        case Qt.Key_Up:
        case Qt.Key_Left: event.accepted = root.box.move(-1); return
        case Qt.Key_Down:
        case Qt.Key_Right: event.accepted = root.box.move(1); return
        case Qt.Key_Return:
        case Qt.Key_Enter: event.accepted = !event.isAutoRepeat && root.box.pressReturn(); return
        }
        if (event.text.length === 1 && event.text >= "0" && event.text <= "9")
            event.accepted = root.box.pressDigit(event.text)
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(1, 1, 1, 0.04)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)
    }
    Column {
        id: column
        x: 14; y: 14
        width: root.width - 28
        spacing: 10
        Text {
            objectName: "question"
            visible: text.length > 0
            width: parent.width
            text: root.box ? root.box.question : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: root.font.family
            font.pixelSize: root.font.pixelSize
            font.bold: true
            color: Island.palette.textPrimary
        }
        Text {
            visible: text.length > 0
            width: parent.width
            text: root.box ? root.box.detail : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 6
            elide: Text.ElideRight
            font: root.font
            color: AgentTones.tooltipSecondaryInk
        }
        Item {
            width: parent.width
            height: Math.max(choices.height, 24)
            Grid {
                id: choices
                columns: root.box && root.box.sideBySide ? Math.max(1, repeater.count) : 1
                columnSpacing: 18
                rowSpacing: 6
                anchors.bottom: parent.bottom
                Repeater {
                    id: repeater
                    model: root.box ? root.box.choices : []
                    Row {
                        id: choiceRow
                        required property var modelData
                        spacing: 0
                        HoverHandler { onHoveredChanged: if (hovered) root.box.hover(choiceRow.modelData.number) }
                        TapHandler { onTapped: root.box.click(choiceRow.modelData.number) }
                        // The highlighted choice's pointer, in a slot every row keeps.
                        Item {
                            width: choiceText.font.pixelSize > 0 ? choiceText.font.pixelSize * 1.1 : 14
                            height: choiceText.height
                            Symbol {
                                anchors.centerIn: parent
                                visible: choiceRow.modelData.highlighted
                                name: "chevron.right"
                                size: choiceText.font.pixelSize > 0 ? choiceText.font.pixelSize * 0.8 : 10
                                color: root.accent
                            }
                        }
                        Text {
                            id: choiceText
                            objectName: "choice" + choiceRow.modelData.number
                            text: choiceRow.modelData.text
                            textFormat: Text.PlainText
                            font: root.font
                            color: choiceRow.modelData.highlighted ? root.accent : AgentTones.tooltipSecondaryInk
                        }
                    }
                }
            }
            Rectangle {
                objectName: "returnButton"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                width: returnLabel.implicitWidth + 20
                height: 24
                radius: 6
                color: "white"
                Text {
                    id: returnLabel
                    anchors.centerIn: parent
                    text: "return \u21A9"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: "black"
                }
                TapHandler { onTapped: root.box.pressReturn() }
            }
        }
    }
}
