import QtQuick
import QtQuick.Controls
import Quenlark.Settings
import Quenlark.Theme

// One monitor of the list: its ring, name and place line, the sparkline
// (or, on hover, Check now, Edit, or Edit File for a file that does not
// parse, and Move to the Trash), the count, the
// active switch and the state. A click opens its page; a right click shows
// its menu.
Rectangle {
    id: row
    property MonitorListModel list
    property MonitorsPaneModel pane
    required property string monitorID
    required property string name
    required property string provider
    required property string glyph
    required property string place
    required property string errorLine
    required property string help
    required property string stateText
    required property string stateColor
    required property string lineColor
    required property string ringColor
    required property string countText
    required property string countLabel
    required property var counts
    required property string sparkValue
    required property bool paused
    required property bool canRun
    required property bool checkEnabled
    required property string checkHelp
    required property string notchMode
    required property bool inNotchNow
    required property string notchLabel
    required property string notchHelp
    required property string activeHelp
    property bool anyHeld: false
    property bool hovered: hover.hovered
    readonly property real dim: paused ? 0.45 : 1

    objectName: "monitorRow:" + monitorID
    implicitHeight: Math.max(56, content.implicitHeight + 20)
    color: hovered ? Island.fill.hover : "transparent"

    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) menu.popup()
            else if (row.canRun) row.pane.open(row.monitorID)
        }
    }

    Row {
        id: content
        x: 14
        width: parent.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        MonitorRing {
            anchors.verticalCenter: parent.verticalCenter
            opacity: row.dim
            ring: row.ringColor
            provider: row.provider
            glyph: row.glyph
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - x - trend.width - 4 - count.width - active.width - capsule.width - chevron.width - 6 * 12
            spacing: 2
            opacity: row.dim
            Row {
                spacing: 8
                width: parent.width
                Text {
                    objectName: "monitorName"
                    width: Math.min(implicitWidth, parent.width - (notch.visible ? notch.width + 8 : 0))
                    text: row.name
                    textFormat: Text.PlainText
                    font: Island.font.rowTitle
                    color: Island.ink.primary
                    elide: Text.ElideRight
                }
                Text {
                    id: notch
                    objectName: "notchLabel"
                    visible: row.list && row.list.ringsStyle
                    text: row.notchLabel
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: row.inNotchNow ? Kit.accent : Island.ink.tertiary
                    ToolTipText { shown: notchHover.hovered; text: row.notchHelp }
                    HoverHandler { id: notchHover }
                }
            }
            Text {
                objectName: "place"
                width: parent.width
                text: row.errorLine !== "" ? row.errorLine : row.place
                textFormat: Text.PlainText
                font: Island.font.rowDetail
                color: row.errorLine !== "" ? Island.tint.error : Island.ink.secondary
                elide: Text.ElideRight
            }
            ToolTipText { shown: textHover.hovered && row.help !== ""; text: row.help }
            HoverHandler { id: textHover }
        }
        Item {
            id: trend
            width: 96; height: 24
            anchors.verticalCenter: parent.verticalCenter
            opacity: row.hovered ? 1 : row.dim
            MonitorSparkline {
                objectName: "sparkline"
                anchors.fill: parent
                opacity: row.hovered ? 0 : 1
                counts: row.counts
                value: row.sparkValue
                color: row.lineColor === "secondary" ? Island.ink.secondary : Island.tint[row.lineColor]
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                visible: row.hovered
                IconButton {
                    objectName: "check:" + row.monitorID
                    symbol: "arrow.clockwise"
                    symbolSize: 12
                    enabled: row.checkEnabled
                    help: row.checkHelp
                    onClicked: row.list.checkNow(row.monitorID)
                }
                // A file that does not parse opens as its text.
                IconButton {
                    objectName: "edit:" + row.monitorID
                    symbol: "pencil"
                    symbolSize: 12
                    help: row.canRun ? "Edit" : "Edit File"
                    onClicked: row.canRun ? row.pane.edit(row.monitorID) : row.pane.editFile(row.monitorID)
                }
                IconButton {
                    objectName: "trash:" + row.monitorID
                    symbol: "xmark"
                    symbolSize: 12
                    destructive: true
                    help: "Move to the Trash"
                    onClicked: row.pane.requestDelete(row.monitorID)
                }
            }
        }
        Text {
            id: count
            objectName: "count"
            width: 40
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            opacity: row.dim
            text: row.countText
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: row.countText === "\u2014" ? Island.ink.tertiary : Island.ink.primary
            Accessible.name: row.countLabel
        }
        KitSwitch {
            id: active
            objectName: "active:" + row.monitorID
            anchors.verticalCenter: parent.verticalCenter
            checked: !row.paused
            enabled: row.canRun
            onToggled: row.list.setPaused(row.monitorID, !checked)
            // Right-aligned on the switch: centred, it ran past the window's edge.
            ToolTipText { shown: switchHover.hovered; text: row.activeHelp; x: parent.width - width }
            HoverHandler { id: switchHover }
        }
        Item {
            id: capsule
            width: row.anyHeld ? 120 : 72
            height: 22
            anchors.verticalCenter: parent.verticalCenter
            StatusCapsule {
                objectName: "state"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                tint: Island.tint[row.stateColor]
                text: row.stateText
                showsDot: true
            }
        }
        KitSymbol {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.right"
            size: 11
            semibold: true
            color: row.hovered ? Island.ink.secondary : Island.ink.tertiary
        }
    }

    KitMenu {
        id: menu
        KitMenuItem { text: "Open"; enabled: row.canRun; onTriggered: row.pane.open(row.monitorID) }
        KitMenuItem { text: "Check Now"; enabled: row.checkEnabled; onTriggered: row.list.checkNow(row.monitorID) }
        KitMenuItem { text: row.paused ? "Resume" : "Pause"; enabled: row.canRun; onTriggered: row.list.setPaused(row.monitorID, !row.paused) }
        KitMenuItem { text: "Edit\u2026"; enabled: row.canRun; visible: row.canRun; height: visible ? implicitHeight : 0; onTriggered: row.pane.edit(row.monitorID) }
        KitMenuItem { objectName: "editFile"; text: "Edit File\u2026"; visible: !row.canRun; height: visible ? implicitHeight : 0; onTriggered: row.pane.editFile(row.monitorID) }
        KitMenu {
            title: "Island"
            KitMenuItem { text: "Always in the island"; checkable: true; checked: row.notchMode === "always"; onTriggered: row.list.setNotchMode(row.monitorID, "always") }
            KitMenuItem { text: "Only when it alerts"; checkable: true; checked: row.notchMode !== "always"; onTriggered: row.list.setNotchMode(row.monitorID, "onAlert") }
        }
        KitMenuSeparator {}
        KitMenuItem { text: "Move to Trash"; destructive: true; onTriggered: row.pane.requestDelete(row.monitorID) }
    }
}
