import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A label over a control, with an optional hint (a problem in the warning
// colour) and an optional outbound link below.
Column {
    id: root
    property string label
    property string hint
    property bool hintIsProblem: false
    property url link
    default property alias control: controlBox.data
    readonly property string linkTitle: Kit.linkTitle(link)
    spacing: 6
    Text {
        x: 1
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Island.ink.secondary
    }
    Item {
        id: controlBox
        width: root.width
        height: childrenRect.height
    }
    Row {
        objectName: "hint"
        visible: root.hint !== ""
        x: 1
        width: root.width - 1
        spacing: 4
        KitSymbol {
            visible: root.hintIsProblem
            y: 1
            name: "exclamationmark.circle.fill"
            size: 10
            color: Island.tint.warning
        }
        Column {
            width: parent.width - (root.hintIsProblem ? 14 : 0)
            spacing: 5
            Repeater {
                model: Kit.hintRows(root.hint)
                Row {
                    required property var modelData
                    x: modelData.bullet ? 4 : 0
                    spacing: 6
                    Text {
                        visible: modelData.bullet
                        text: "\u2022"
                        font.pixelSize: 11
                        color: paragraph.color
                    }
                    Text {
                        id: paragraph
                        width: root.width - 20
                        text: modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        lineHeight: 1.15
                        font.pixelSize: 11
                        color: root.hintIsProblem ? Island.tint.warning : Island.ink.tertiary
                    }
                }
            }
        }
    }
    Text {
        objectName: "link"
        visible: root.linkTitle !== ""
        x: 1
        text: root.linkTitle + " \u2197"
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.Medium
        color: Island.tint.info
        HoverHandler { id: linkHover; cursorShape: Qt.PointingHandCursor }
        ToolTipText { shown: linkHover.hovered; text: root.link.toString() }
        TapHandler { onTapped: Qt.openUrlExternally(root.link) }
    }
}
