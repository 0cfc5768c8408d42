import QtQuick
import Quenlark.Agents

// A reply that types itself out when it arrives: the whole text reserves its
// final size at once, and the revealed part grows over it, any text in at
// most 40 steps of 17.5 ms.
Item {
    id: root
    property string text
    property var spans: []
    property bool types: false
    property color color: "white"
    property font font
    property int shown: 0
    readonly property int total: AgentViews.characterCount(text)
    readonly property bool typing: types && shown < total
    implicitHeight: whole.implicitHeight
    implicitWidth: whole.implicitWidth

    TextEdit {
        id: whole
        objectName: "typedWhole"
        width: root.width
        text: root.text
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
        color: root.color
        font: root.font
        opacity: root.typing ? 0 : 1
        Component.onCompleted: AgentViews.style(textDocument, root.spans)
        onTextChanged: AgentViews.style(textDocument, root.spans)
    }
    TextEdit {
        id: part
        visible: root.typing
        width: root.width
        text: AgentViews.firstCharacters(root.text, root.shown)
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        readOnly: true
        color: root.color
        font: root.font
        onTextChanged: AgentViews.style(textDocument, root.spans)
    }
    Timer {
        // 0.7 s / 40, as near as whole milliseconds go.
        interval: 17
        repeat: true
        running: root.typing
        property int step: AgentViews.typingStep(root.total)
        onTriggered: root.shown = Math.min(root.shown + step, root.total)
    }
}
