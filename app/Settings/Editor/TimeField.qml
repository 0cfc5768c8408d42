import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A 24-hour time of day, "09:30"; committed on Return or when left. What
// cannot be read returns to the stored time.
FieldSurface {
    id: root
    property string time: "09:00"
    signal committed(string text)
    implicitWidth: 64
    focused: input.activeFocus
    TextInput {
        id: input
        objectName: "timeInput"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: TextInput.AlignHCenter
        text: root.time
        font.family: "monospace"
        font.pixelSize: 12
        color: Island.ink.primary
        selectByMouse: true
        maximumLength: 5
        onAccepted: root.committed(text)
        onActiveFocusChanged: if (!activeFocus && text !== root.time) root.committed(text)
    }
    onTimeChanged: input.text = time
}
