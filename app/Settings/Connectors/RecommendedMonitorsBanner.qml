import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings
import Quenlark.Theme

// The offer of recommended monitors for the saved connectors, and after an
// add its confirmation; nothing while there is neither.
Item {
    id: root
    property RecommendedMonitorsOffer offer
    // Shows the Monitors section; the confirmation has no button without it.
    property var openMonitors: null
    readonly property bool shows: offer !== null && offer.state !== ""
    visible: opacity > 0
    opacity: shows ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.InOutQuad } }
    implicitHeight: shows ? frame.implicitHeight : 0

    Rectangle {
        id: frame
        width: parent.width
        implicitHeight: content.implicitHeight + 24
        radius: 12
        color: Island.fill.group
        border.color: Island.fill.groupEdge
        border.width: 1
        Row {
            id: content
            x: 14
            y: 12
            width: parent.width - 28
            spacing: 12
            Item {
                width: 28
                height: 28
                anchors.verticalCenter: parent.verticalCenter
                Row {
                    visible: root.offer && root.offer.state === "offer"
                    spacing: -8
                    Repeater {
                        model: root.offer ? root.offer.marks.slice(0, 3) : []
                        ProviderMark {
                            required property var modelData
                            provider: modelData.provider
                            name: modelData.name
                            tint: modelData.color
                            size: 28
                        }
                    }
                }
                SymbolTile {
                    visible: root.offer && root.offer.state === "added"
                    size: 28
                    symbol: "checkmark"
                    color: Island.tint.ok
                }
            }
            Column {
                width: content.width - 28 - button.width - 2 * content.spacing - 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "offerTitle"
                    width: parent.width
                    text: root.offer ? root.offer.title : ""
                    textFormat: Text.PlainText
                    font: Island.font.rowTitle
                    color: Island.ink.primary
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "offerDetail"
                    width: parent.width
                    text: root.offer ? root.offer.detail : ""
                    textFormat: Text.PlainText
                    font: Island.font.rowDetail
                    color: root.offer && root.offer.isProblem ? Island.tint.error : Island.ink.secondary
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    ToolTipText { shown: detailHover.hovered && parent.truncated; text: parent.text }
                    HoverHandler { id: detailHover }
                }
            }
            SettingsButton {
                id: button
                objectName: "offerButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.offer && (root.offer.state === "offer" || root.openMonitors !== null)
                size: "small"
                text: root.offer ? root.offer.buttonText : ""
                onClicked: {
                    if (root.offer.state === "offer")
                        root.offer.addAll()
                    else if (root.openMonitors)
                        root.openMonitors()
                }
            }
        }
    }
}
