import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings
import Quenlark.Theme

// A pop-up menu that looks like a field and picks one value.
// options: [{ value, label }]
Item {
    id: root
    property var options: []
    property var selection
    property Component leading
    signal picked(var value)
    readonly property string current: {
        for (let i = 0; i < options.length; ++i)
            if (options[i].value === selection)
                return options[i].label
        return ""
    }
    implicitWidth: 200
    implicitHeight: surface.implicitHeight

    FieldSurface {
        id: surface
        anchors.fill: parent
        Row {
            anchors.left: parent.left
            anchors.right: chevron.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7
            Loader { sourceComponent: root.leading; active: root.leading !== null; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "current"
                text: root.current
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Island.ink.primary
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        KitSymbol {
            id: chevron
            name: "chevron.up.chevron.down"
            size: 9
            semibold: true
            color: Island.ink.secondary
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: hover.hovered ? Island.fill.hover : "transparent"
        Behavior on color { ColorAnimation { duration: Island.motion.quickDuration } }
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: menu.open() }

    C.Popup {
        id: menu
        y: root.height + 4
        width: Math.max(root.width, 160)
        padding: 4
        background: Rectangle { radius: 8; color: Qt.rgba(0.14, 0.14, 0.15, 1); border.color: Island.fill.windowEdge }
        contentItem: Column {
            Repeater {
                model: root.options
                Rectangle {
                    required property var modelData
                    objectName: "option:" + modelData.value
                    width: menu.availableWidth
                    height: 24
                    radius: 5
                    color: itemHover.hovered ? Kit.accent : "transparent"
                    Row {
                        x: 6
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Item {
                            width: 12; height: 12
                            anchors.verticalCenter: parent.verticalCenter
                            KitSymbol {
                                anchors.fill: parent
                                visible: modelData.value === root.selection
                                name: "checkmark"
                                semibold: true
                                color: Island.ink.primary
                            }
                        }
                        Text { text: modelData.label; textFormat: Text.PlainText; font.pixelSize: 13; color: Island.ink.primary }
                    }
                    HoverHandler { id: itemHover }
                    TapHandler {
                        onTapped: { root.selection = modelData.value; root.picked(modelData.value); menu.close() }
                    }
                }
            }
        }
    }
}
