import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The once-only invitation to share, anonymously, which kinds of connectors
// are added. Either answer hides it for good.
Item {
    id: root
    property bool shown: false
    signal answered(bool share)
    visible: shown
    implicitHeight: shown ? body.implicitHeight + 28 : 0
    IslandGroup { anchors.fill: parent }
    Rectangle {
        x: 14; y: 14
        width: 28; height: 28
        radius: 7
        color: Qt.rgba(Island.tint.purple.r, Island.tint.purple.g, Island.tint.purple.b, 0.16)
        KitSymbol { anchors.centerIn: parent; name: "chart.bar.fill"; size: 13; color: Island.tint.purple }
    }
    Column {
        id: body
        x: 54; y: 14
        width: root.width - 68
        spacing: 4
        Text { text: "Help decide the next connectors"; textFormat: Text.PlainText; font: Island.font.rowTitle; color: Island.ink.primary }
        Text {
            width: parent.width
            text: "When you add a connector, Quenlark sends its kind (such as GitHub), the app's version and a random id made on this computer and replaced every month. Never its name, address, account or token, and nothing from your tools. Off unless you turn it on. You can change it in Settings › General."
            textFormat: Text.PlainText
            font: Island.font.rowDetail
            color: Island.ink.secondary
            wrapMode: Text.Wrap
        }
        Row {
            topPadding: 6
            spacing: 8
            SettingsButton { objectName: "invitationNo"; text: "Not Now"; size: "small"; onClicked: root.answered(false) }
            SettingsButton { objectName: "invitationYes"; text: "Share Anonymously"; kind: "prominent"; size: "small"; onClicked: root.answered(true) }
        }
    }
}
