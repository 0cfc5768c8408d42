import QtQuick
import Quenlark.Theme

// A button of the inbox's action bar: icon, title (when `words`), key cap.
Rectangle {
    id: button
    property var control: ({})
    property bool showWords: control.words === true
    signal clicked()
    // Pressed and held (a held press makes no click).
    signal held()

    readonly property bool prominent: control.prominent === true
    readonly property bool quiet: control.quiet === true

    implicitWidth: row.implicitWidth + (quiet ? 12 : 20)
    implicitHeight: 28
    radius: 8
    color: quiet ? "transparent" : prominent ? "white" : Island.fill.control
    border.width: prominent || quiet ? 0 : 1
    border.color: Island.fill.controlEdge
    opacity: area.pressed ? 0.7 : 1
    Accessible.name: control.title || ""
    Accessible.role: Accessible.Button

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            visible: name !== ""
            name: (button.control.icon || "").indexOf("agent:") === 0 ? "" : (button.control.icon || "")
            size: 12
            semibold: true
            color: label.color
        }
        // An agent's own mark: its initial.
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: (button.control.icon || "").indexOf("agent:") === 0
            text: (button.control.icon || "").charAt(6).toUpperCase()
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: label.color
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            visible: button.showWords
            text: button.control.title || ""
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: button.prominent ? "black" : button.quiet ? Island.ink.secondary : Island.ink.primary
        }
        KeyCap {
            anchors.verticalCenter: parent.verticalCenter
            visible: (button.control.key || "") !== ""
            key: button.control.key || ""
            onLight: button.prominent
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
        onPressAndHold: button.held()
    }
    ToolTipText {
        shown: area.containsMouse && (button.control.help || "") !== ""
        text: button.control.help || ""
    }
}
