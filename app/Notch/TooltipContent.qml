import QtQuick
import Quenlark.Theme
import Quenlark.Notch

// A cell's hover card: its title, plan and mark, then its status text or
// its rows (grouped rows boxed under their group's name), and the link it
// offers. The view model decides every word and tint.
Column {
    id: content
    // The view model's `tooltipCard`.
    property var card: ({})
    required property NotchInk ink
    readonly property font titleFont: Qt.font({ pixelSize: 13.694367, weight: Font.DemiBold })
    readonly property font bodyFont: Qt.font({ pixelSize: 9.480715 })
    spacing: 0

    Row {
        width: parent.width
        spacing: 6.393162
        Column {
            width: parent.width - mark.width - parent.spacing
            Text {
                objectName: "tooltipTitle"
                width: parent.width
                text: content.card.title ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Island.palette.textPrimary
                font: content.titleFont
            }
            Text {
                visible: text.length > 0
                width: parent.width
                text: content.card.subtitle ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: content.ink.secondaryInk
                font: content.bodyFont
            }
        }
        NotchGlyphItem {
            id: mark
            width: 17.299145
            height: width
            name: content.card.glyph ?? ""
            color: content.card.glyphColor && content.card.glyphColor.valid ? content.card.glyphColor : Island.palette.textPrimary
        }
    }

    Text {
        objectName: "tooltipStatus"
        visible: text.length > 0
        topPadding: 7.897436
        width: parent.width
        text: content.card.status ?? ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: content.ink.secondaryInk
        font: content.bodyFont
    }

    Repeater {
        model: content.card.groups ?? []
        delegate: Column {
            id: group
            required property var modelData
            required property int index
            width: content.width
            topPadding: index === 0 ? 7.897436 : 10.529915
            spacing: 4.512821
            Text {
                visible: group.modelData.title.length > 0
                leftPadding: 1.504274
                text: group.modelData.title
                textFormat: Text.PlainText
                color: Island.palette.textPrimary
                font: Qt.font({ pixelSize: 9.480715, weight: Font.DemiBold })
            }
            Rectangle {
                width: parent.width
                height: rows.height + 2 * inset
                readonly property real inset: group.modelData.title.length > 0 ? 6.017094 : 0
                color: "transparent"
                radius: 7.521368
                border.width: inset > 0 ? 0.564103 : 0
                border.color: Qt.rgba(1, 1, 1, 0.25)
                Column {
                    id: rows
                    x: parent.inset
                    y: parent.inset
                    width: parent.width - 2 * parent.inset
                    spacing: 7.521368
                    Repeater {
                        model: group.modelData.rows
                        delegate: Column {
                            id: row
                            required property var modelData
                            width: rows.width
                            spacing: 3.948718
                            Item {
                                width: parent.width
                                height: label.implicitHeight
                                Text {
                                    id: label
                                    width: parent.width - value.implicitWidth - 6
                                    text: row.modelData.label
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Island.palette.textPrimary
                                    font: content.bodyFont
                                }
                                Text {
                                    id: value
                                    anchors.right: parent.right
                                    text: row.modelData.value
                                    textFormat: Text.PlainText
                                    color: content.ink.of(row.modelData.tint)
                                    font: content.bodyFont
                                }
                            }
                            Rectangle {
                                visible: row.modelData.hasFraction
                                width: parent.width
                                height: 3.948718
                                radius: height / 2
                                color: Island.palette.barTrack
                                Rectangle {
                                    width: Math.max(parent.height, parent.width * row.modelData.fraction)
                                    height: parent.height
                                    radius: height / 2
                                    color: content.ink.of(row.modelData.tint)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Text {
        visible: text.length > 0
        topPadding: 7.897436
        width: parent.width
        text: content.card.action ?? ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: content.ink.accent
        font: content.bodyFont
    }
}
