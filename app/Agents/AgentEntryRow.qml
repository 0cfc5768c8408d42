import QtQuick
import Quenlark.Agents
import Quenlark.Theme

// One entry of a conversation: what the owner said, a reply (its inline
// Markdown styled, typing itself out when it arrives), or an action with
// its outcome.
Item {
    id: root
    property var entry: ({})
    property color accent: Island.palette.textPrimary
    property color secondaryInk: AgentTones.tooltipSecondaryInk
    property font font: Qt.font({ family: "monospace", pixelSize: 12 })
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader
        width: root.width
        sourceComponent: root.entry.kind === "said" ? said : root.entry.kind === "reply" ? reply : action
    }
    Component {
        id: said
        Text {
            objectName: "saidText"
            width: root.width
            text: root.entry.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: root.font
            color: root.secondaryInk
        }
    }
    Component {
        id: reply
        AgentBullet {
            width: root.width
            color: Island.palette.textPrimary
            TypedText {
                id: typed
                width: parent.width
                text: root.entry.text
                spans: root.entry.spans || []
                types: root.entry.arriving === true
                color: Island.palette.textPrimary
                font: root.font
            }
        }
    }
    Component {
        id: action
        AgentBullet {
            width: root.width
            color: root.entry.outcome === "done" ? Island.palette.ample
                 : root.entry.outcome === "failed" ? Island.palette.critical : root.accent
            Column {
                id: column
                width: parent.width
                spacing: 3
                Row {
                    spacing: 6
                    Text {
                        objectName: "actionTitle"
                        text: root.entry.title || ""
                        textFormat: Text.PlainText
                        font: root.font
                        color: Island.palette.textPrimary
                    }
                    Symbol {
                        visible: root.entry.outcome === "done" || root.entry.outcome === "failed"
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.entry.outcome === "done" ? "checkmark" : "xmark"
                        size: root.font.pixelSize > 0 ? root.font.pixelSize : 12
                        semibold: true
                        color: root.entry.outcome === "done" ? Island.palette.ample : Island.palette.critical
                    }
                }
                Text {
                    visible: text.length > 0
                    width: parent.width
                    text: root.entry.detail || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font: root.font
                    color: root.secondaryInk
                }
            }
        }
    }
}
