import QtQuick
import Quenlark.Agents
import Quenlark.Theme
import Quenlark.Notch

// The small card at a cell whose usage limit was refreshed or spent: the
// provider's mark and title with a close button, the limit window, a status
// line in its tint and, when known, the next reset. The view model words it.
TooltipShell {
    id: reset
    // The view model's `resetCard`.
    property var card: ({})
    required property NotchInk ink
    signal dismissed()
    padding: 12.034188
    readonly property font titleFont: Qt.font({ pixelSize: 13.694367, weight: Font.DemiBold })
    readonly property font bodyFont: Qt.font({ pixelSize: 9.480715 })
    // The body's height its content needs, padding included: the island
    // sizes the card to it, so a wrapped title never pushes the last line out.
    readonly property real wantedHeight: 2 * padding
                                         + (resetLine.visible ? resetLine.y + resetLine.height : status.y + status.height)

    Row {
        id: header
        width: parent.width
        spacing: 6.393162
        NotchGlyphItem {
            objectName: "resetGlyph"
            anchors.verticalCenter: parent.verticalCenter
            width: 17.299145
            height: width
            name: reset.card.glyph ?? ""
            color: Island.palette.textPrimary
        }
        Column {
            width: header.width - 17.299145 - header.spacing
            Item {
                width: parent.width
                height: Math.max(title.implicitHeight, 16)
                Text {
                    id: title
                    objectName: "resetTitle"
                    width: parent.width - 16 - 4.512821
                    text: reset.card.title ?? ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Island.palette.textPrimary
                    font: reset.titleFont
                }
                Item {
                    objectName: "resetClose"
                    anchors.right: parent.right
                    width: 16
                    height: 16
                    Symbol {
                        anchors.centerIn: parent
                        name: "xmark"
                        size: 10
                        semibold: true
                        color: reset.ink.secondaryInk
                    }
                    TapHandler { onTapped: reset.dismissed() }
                }
            }
            Text {
                objectName: "resetSubtitle"
                width: parent.width
                text: reset.card.subtitle ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: reset.ink.secondaryInk
                font: reset.bodyFont
            }
        }
    }
    Row {
        id: status
        y: header.height + 7.897436
        spacing: 4.512821
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 6.017094
            height: width
            radius: width / 2
            color: reset.card.critical ? Island.palette.critical : Island.palette.ample
        }
        Text {
            objectName: "resetStatus"
            text: reset.card.status ?? ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: reset.card.critical ? Island.palette.critical : Island.palette.ample
            font: reset.bodyFont
        }
    }
    Text {
        id: resetLine
        objectName: "resetLine"
        visible: text.length > 0
        y: status.y + status.height + 3.008547
        width: parent.width
        text: reset.card.resetLine ?? ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: reset.ink.secondaryInk
        font: reset.bodyFont
    }
}
