import QtQuick
import QtQuick.Controls
import Quenlark.Items
import Quenlark.Theme

// A read-only table of an answer's rows: a header that stays while the body
// scrolls, fitted column widths, monospaced single-line cells, striping, a
// hover highlight and a dot on new rows. Every decision is the model's.
Item {
    id: root
    property RowsTableModel model
    property bool fillsHeight: true
    property bool inset: false
    readonly property color groupGround: Qt.rgba(0.09, 0.09, 0.09, 1)
    readonly property color insetGround: Qt.rgba(0.065, 0.065, 0.065, 1)
    implicitHeight: model && model.isEmpty ? 72
                  : (fillsHeight ? model.contentHeight : model.fixedHeight) + (note.visible ? note.height + 8 : 0)

    Row {
        objectName: "rowsEmpty"
        visible: root.model && root.model.isEmpty
        anchors.centerIn: parent
        spacing: 8
        Symbol { name: "checkmark.circle.fill"; color: Island.tint.ok; size: 15; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: "No rows match right now."
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Island.ink.secondary
        }
    }

    Rectangle {
        id: well
        visible: root.model && !root.model.isEmpty
        width: root.width
        height: root.fillsHeight ? Math.min(root.height - (note.visible ? note.height + 8 : 0), root.model.contentHeight)
                                 : root.model.fixedHeight
        radius: root.inset ? 8 : 12
        color: root.inset ? Island.fill.inset : "transparent"
        border.width: root.inset ? 1 : 0
        border.color: Island.fill.insetEdge
        clip: true

        Flickable {
            id: horizontal
            anchors.fill: parent
            contentWidth: Math.max(width, root.model ? root.model.contentWidth : 0)
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

            ListView {
                id: list
                objectName: "rowsList"
                width: horizontal.contentWidth
                height: horizontal.height
                model: root.model
                boundsBehavior: Flickable.StopAtBounds
                headerPositioning: ListView.OverlayHeader
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                header: Rectangle {
                    z: 2
                    width: list.width
                    height: 30
                    color: root.inset ? root.insetGround : root.groupGround
                    Row {
                        x: root.model && root.model.marks ? 22 : 6
                        height: parent.height
                        Repeater {
                            model: root.model ? root.model.columns : []
                            Text {
                                required property var modelData
                                width: modelData.width + 24
                                height: 30
                                leftPadding: 12; rightPadding: 12
                                text: modelData.name
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: Island.ink.secondary
                                elide: Text.ElideRight
                                verticalAlignment: Text.AlignVCenter
                                horizontalAlignment: modelData.trailing ? Text.AlignRight : Text.AlignLeft
                            }
                        }
                    }
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Island.fill.separator }
                }
                delegate: Rectangle {
                    id: row
                    required property var cells
                    required property var missing
                    required property bool isNew
                    required property bool striped
                    width: list.width
                    height: 28
                    color: hover.hovered ? Island.fill.hover
                         : isNew ? Qt.rgba(Island.tint.fresh.r, Island.tint.fresh.g, Island.tint.fresh.b, 0.05)
                         : striped ? Qt.rgba(1, 1, 1, 0.02) : "transparent"
                    HoverHandler { id: hover }
                    Item {
                        visible: root.model.marks
                        width: 22; height: 28
                        Rectangle {
                            anchors.centerIn: parent
                            width: 6; height: 6; radius: 3
                            color: row.isNew ? Island.tint.fresh : "transparent"
                            Accessible.name: "New"
                            Accessible.ignored: !row.isNew
                        }
                    }
                    Row {
                        x: root.model.marks ? 22 : 6
                        height: parent.height
                        Repeater {
                            model: row.cells
                            // The cell as drawn (elided), and over it the same text
                            // selectable with the pointer and copied with Ctrl+C: it
                            // shows in place of the drawn one while it has the focus.
                            Item {
                                id: cell
                                required property int index
                                required property string modelData
                                readonly property var column: root.model.columns[index]
                                width: column.width + 24
                                height: 28
                                Text {
                                    anchors.fill: parent
                                    visible: !selectable.activeFocus
                                    leftPadding: 12; rightPadding: 12
                                    text: cell.modelData
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font: selectable.font
                                    color: selectable.color
                                    verticalAlignment: Text.AlignVCenter
                                    horizontalAlignment: cell.column.trailing ? Text.AlignRight : Text.AlignLeft
                                }
                                TextInput {
                                    id: selectable
                                    objectName: "rowCell"
                                    anchors.fill: parent
                                    opacity: activeFocus ? 1 : 0
                                    clip: true
                                    leftPadding: 12; rightPadding: 12
                                    readOnly: true
                                    selectByMouse: true
                                    text: cell.modelData
                                    font.family: Island.font.mono.family
                                    font.pixelSize: 12
                                    font.italic: row.missing[cell.index]
                                    color: row.missing[cell.index] ? Island.ink.tertiary : Island.ink.primary
                                    selectionColor: Island.tint.info
                                    selectedTextColor: "white"
                                    verticalAlignment: TextInput.AlignVCenter
                                    horizontalAlignment: cell.column.trailing ? TextInput.AlignRight : TextInput.AlignLeft
                                    onActiveFocusChanged: if (!activeFocus) deselect()
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    Text {
        id: note
        objectName: "rowsNote"
        visible: root.model && !root.model.isEmpty && root.model.note !== ""
        anchors.top: well.bottom
        anchors.topMargin: 8
        x: root.inset ? 0 : 12
        text: root.model ? root.model.note : ""
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Island.ink.tertiary
        bottomPadding: root.inset ? 0 : 10
    }
}
