import QtQuick
import Quenlark.Bar
import Quenlark.Theme

// The settings beside the bar's more part: the version, summary rows that
// open the settings window, and the actions (mute, update check, quit).
// The row under the pointer (found by the bar's pointer poll) is lit; a
// click anywhere on a row runs it, and the bar folds after it.
Item {
    id: panel
    property BarViewModel bar

    BarPanelChrome {}

    Row {
        x: 16 + 14 + 6
        y: 16 + 14
        height: 20
        spacing: 10
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "gearshape"
            size: 18
            color: Island.palette.textPrimary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Settings"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Island.palette.textPrimary
        }
    }
    Text {
        objectName: "version"
        x: panel.width - 16 - 14 - 6 - width
        y: 16 + 14
        height: 20
        verticalAlignment: Text.AlignVCenter
        text: panel.bar.settingsVersion
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Island.ink.tertiary
    }

    Rectangle {
        readonly property rect frame: panel.bar.settingsRows.length > 0
            ? Qt.rect(panel.bar.settingsRows[0].frame.x - 4, panel.bar.settingsRows[0].frame.y - 4,
                      panel.bar.settingsRows[0].frame.width + 8, panel.bar.settingsRows.length * 36 + 8)
            : Qt.rect(0, 0, 0, 0)
        x: frame.x
        y: frame.y
        width: frame.width
        height: frame.height
        radius: 14
        color: Qt.rgba(1, 1, 1, 0.07)
    }

    Repeater {
        model: panel.bar.settingsRows.concat(panel.bar.settingsActions)
        MouseArea {
            id: settingsRow
            required property var modelData
            readonly property bool hovered: panel.bar.hoveredRow === modelData.title
            objectName: "setting-" + modelData.title
            x: modelData.frame.x
            y: modelData.frame.y
            width: modelData.frame.width
            height: modelData.frame.height
            onClicked: panel.bar.runSetting(modelData.index)
            Accessible.name: modelData.title
            Rectangle {
                anchors.fill: parent
                radius: 9
                color: settingsRow.hovered ? Island.fill.hover : "transparent"
            }
            Symbol {
                id: symbol
                x: 10
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                name: settingsRow.modelData.symbol
                size: 17
                color: Island.ink.secondary
            }
            Text {
                id: title
                x: 42
                width: Math.min(implicitWidth, parent.width - 42 - 10 - (value.visible ? value.width + 8 : 0) - 18)
                anchors.verticalCenter: parent.verticalCenter
                text: settingsRow.modelData.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 14
                color: Island.palette.textPrimary
            }
            Text {
                id: value
                visible: text !== ""
                width: Math.min(implicitWidth, 150)
                anchors.right: chevron.visible ? chevron.left : parent.right
                anchors.rightMargin: chevron.visible ? 8 : 10
                anchors.verticalCenter: parent.verticalCenter
                text: settingsRow.modelData.value
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: 13
                color: Island.ink.secondary
            }
            Symbol {
                id: chevron
                visible: settingsRow.modelData.chevron
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.right"
                size: 11
                semibold: true
                color: Island.ink.tertiary
            }
        }
    }
}
