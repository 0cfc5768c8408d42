import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings
import Quenlark.Theme

// One saved connector in its provider's group: name, default mark, account,
// how many monitors use it, its token state, and the ways to edit or delete
// it (click, context menu, "Update Token" after a refusal).
Item {
    id: root
    property var row: ({})
    property bool hovered: false
    signal edit()
    signal remove()
    implicitHeight: Math.max(52, content.implicitHeight + 20)
    Accessible.role: Accessible.Button
    Accessible.name: row.name || ""

    Rectangle {
        anchors.fill: parent
        color: root.hovered ? Island.fill.hover : "transparent"
        Behavior on color { ColorAnimation { duration: Island.motion.quickDuration } }
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onEntered: root.hovered = true
        onExited: root.hovered = false
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton)
                menu.popup()
            else
                root.edit()
        }
    }
    KitMenu {
        id: menu
        objectName: "connectorMenu"
        KitMenuItem { objectName: "editItem"; text: "Edit…"; onTriggered: root.edit() }
        KitMenuSeparator {}
        KitMenuItem { objectName: "deleteItem"; text: "Delete…"; destructive: true; onTriggered: root.remove() }
    }
    Row {
        id: content
        x: 14
        width: root.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16
        Column {
            width: content.width - usage.width - updateButton.width - stateBox.width - chevron.width - 16 * (updateButton.visible ? 4 : 3)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Row {
                spacing: 8
                Text {
                    objectName: "connectorName"
                    text: root.row.name || ""
                    textFormat: Text.PlainText
                    font: Island.font.rowTitle
                    color: Island.ink.primary
                    elide: Text.ElideRight
                }
                Rectangle {
                    visible: root.row.isDefault === true
                    anchors.verticalCenter: parent.verticalCenter
                    height: 16
                    width: defaultText.implicitWidth + 12
                    radius: 8
                    color: Island.fill.control
                    Text {
                        id: defaultText
                        anchors.centerIn: parent
                        text: "Default"
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: Island.ink.secondary
                    }
                }
            }
            Text {
                width: parent.width
                text: root.row.detail || ""
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pointSize: 8.625
                color: Island.ink.secondary
                elide: Text.ElideMiddle
            }
        }
        Text {
            id: usage
            anchors.verticalCenter: parent.verticalCenter
            text: root.row.usage || ""
            textFormat: Text.PlainText
            font: Island.font.rowDetail
            color: root.row.hasMonitors ? Island.ink.secondary : Island.ink.tertiary
        }
        SettingsButton {
            id: updateButton
            objectName: "updateToken"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.row.refused === true
            width: visible ? implicitWidth : 0
            text: "Update Token"
            size: "small"
            onClicked: root.edit()
            ToolTipText { shown: parent.hovered; text: "Its last check was refused sign-in. Paste a new token." }
        }
        Item {
            id: stateBox
            width: 112
            height: capsule.implicitHeight
            anchors.verticalCenter: parent.verticalCenter
            StatusCapsule {
                id: capsule
                objectName: "tokenState"
                showsDot: true
                text: root.row.stateText || ""
                tint: root.row.stateTint === "error" ? Island.tint.error
                    : root.row.stateTint === "warning" ? Island.tint.warning : Island.tint.ok
                HoverHandler { id: stateHover }
                ToolTipText { shown: stateHover.hovered; text: root.row.stateHelp || "" }
            }
        }
        KitSymbol {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.right"
            size: 11
            color: root.hovered ? Island.ink.secondary : Island.ink.tertiary
        }
    }
}
