import QtQuick
import Quenlark.Inbox
import Quenlark.Theme

// What an entry's agent is doing, led by its mark: its question in the
// agent's question colour, its finished reply, or that it is at work (one
// line, with a light band sweeping across it every 1.3 s).
Row {
    id: root
    property string agent
    property string text
    property bool asks: false
    property bool working: false
    property int lines: 2
    property string askTint // empty: the inbox's accent
    readonly property color tone: asks ? (askTint !== "" ? askTint : Island.tint.fresh) : Island.ink.secondary
    visible: text !== ""
    spacing: 5

    InboxAgentMark { id: agentMark; kind: root.agent; size: 10; y: Math.max(0, line.baselineOffset - 9) }
    Text {
        id: line
        objectName: "agentLineText"
        width: root.width - agentMark.width - root.spacing
        text: root.text
        textFormat: Text.PlainText
        wrapMode: root.working ? Text.NoWrap : Text.Wrap
        maximumLineCount: root.working ? 1 : root.lines
        elide: root.working ? Text.ElideNone : Text.ElideRight
        font.pointSize: 8.625
        font.weight: root.asks ? Font.Medium : Font.Normal
        color: root.tone

        // The shimmer: the same words, brighter, seen through a moving window.
        Item {
            id: band
            visible: root.working
            clip: true
            width: Math.max(24, line.implicitWidth * 0.3)
            height: line.height
            x: -width
            Text {
                x: -band.x
                text: line.text
                textFormat: Text.PlainText
                font: line.font
                color: Island.ink.primary
            }
            NumberAnimation on x {
                running: root.working && root.visible
                loops: Animation.Infinite
                from: -band.width
                to: line.implicitWidth
                duration: 1300
            }
        }
    }
}
