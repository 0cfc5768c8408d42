import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The left column: identity, the sections in their groups, the quit row and
// the version; collapses into an 80-point rail of tiles.
Item {
    id: root
    property SettingsSidebarModel model
    readonly property bool compact: model.collapsed
    // Room the window's own buttons take at the top left.
    property real titleButtonsInset: 0
    width: model.width
    Behavior on width { NumberAnimation { duration: Island.motion.springDuration; easing.type: Easing.BezierSpline; easing.bezierCurve: Island.motion.springCurve } }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.38)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.10)
    }

    Column {
        id: column
        width: parent.width
        spacing: 0
        Item { width: 1; height: 44 }
        Item {
            // The identity does not reflow: it fades and is cut at the edge.
            objectName: "identity"
            width: parent.width
            height: identity.height + 18
            clip: true
            opacity: root.compact ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 120 } }
            Row {
                id: identity
                x: 14; y: 4
                width: 196
                spacing: 9
                Rectangle {
                    width: 24; height: 24; radius: 6
                    gradient: Gradient {
                        GradientStop { position: 0; color: Island.tint.orange }
                        GradientStop { position: 1; color: Island.tint.red }
                    }
                    Text { anchors.centerIn: parent; text: "Q"; font.pixelSize: 14; font.weight: Font.Bold; color: "white" }
                }
                Column {
                    Text { text: root.model.productName; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.DemiBold; color: Island.ink.primary }
                    Text { text: root.model.productSubtitle; textFormat: Text.PlainText; font.pointSize: 7.875; color: Island.ink.tertiary }
                }
            }
        }
        Item {
            id: rowsArea
            x: 8
            width: parent.width - 16
            height: rows.height
            // One selection pill that glides from row to row.
            Rectangle {
                id: pill
                objectName: "selectionPill"
                readonly property Item target: {
                    for (let i = 0; i < repeater.count; ++i) {
                        const entry = repeater.itemAt(i)
                        if (entry && entry.selected)
                            return entry.row
                    }
                    return null
                }
                visible: target !== null
                x: target ? (root.compact ? 14 : 0) : 0
                // From the positions themselves, so the pill follows its row
                // as the rows are laid out (a mapped point is read only once).
                y: target ? rows.y + target.parent.y + target.y : 0
                width: rowsArea.width - (root.compact ? 28 : 0)
                height: target ? target.height : 0
                radius: 7
                color: Island.fill.selected
                Behavior on y { NumberAnimation { duration: Island.motion.springDuration; easing.type: Easing.BezierSpline; easing.bezierCurve: Island.motion.springCurve } }
            }
            Column {
                id: rows
                width: parent.width
                Repeater {
                    id: repeater
                    model: root.model
                    Column {
                        id: entry
                        required property string section
                        required property string title
                        required property string symbol
                        required property color tint
                        required property string count
                        required property color dot
                        required property bool hasDot
                        required property bool selected
                        required property bool startsGroup
                        required property bool firstGroup
                        required property string groupTitle
                        required property string accessibleLabel
                        property alias row: rowItem
                        width: rows.width
                        spacing: 0
                        Item {
                            visible: entry.startsGroup
                            width: parent.width
                            height: root.compact ? 19 : groupText.implicitHeight + (entry.firstGroup ? 0 : 14) + 5
                            Rectangle {
                                visible: root.compact
                                opacity: entry.firstGroup ? 0 : 1
                                width: 24; height: 1
                                anchors.centerIn: parent
                                color: Island.fill.separator
                            }
                            Text {
                                id: groupText
                                visible: !root.compact
                                x: 10
                                y: entry.firstGroup ? 0 : 14
                                text: entry.groupTitle
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: Island.ink.tertiary
                            }
                        }
                        SidebarRow {
                            id: rowItem
                            objectName: "row_" + entry.section
                            width: parent.width
                            title: entry.title
                            symbol: entry.symbol
                            tint: entry.tint
                            count: entry.count
                            dot: entry.dot
                            hasDot: entry.hasDot
                            isSelected: entry.selected
                            compact: root.compact
                            accessibleLabel: entry.accessibleLabel
                            onChosen: root.model.select(entry.section)
                        }
                        Item { width: 1; height: 1 }
                    }
                }
            }
        }
    }

    Column {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        x: 8
        width: parent.width - 16
        spacing: 4
        QuitRow {
            objectName: "quitRow"
            width: parent.width
            title: root.model.quitTitle
            compact: root.compact
            onQuit: root.model.quit()
        }
        Text {
            objectName: "version"
            visible: !root.compact
            x: 10
            text: root.model.versionLine
            textFormat: Text.PlainText
            font.pointSize: 7.875
            color: Island.ink.tertiary
        }
    }

    IconButton {
        objectName: "sidebarToggle"
        symbol: "sidebar.left"
        help: root.model.toggleHelp
        x: root.compact ? (root.width - width) / 2 : 12 + root.titleButtonsInset
        y: root.compact && root.titleButtonsInset > 0 ? 40 : 10
        onClicked: root.model.toggleCollapsed()
    }
}
