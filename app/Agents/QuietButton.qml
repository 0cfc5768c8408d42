import QtQuick
import QtQuick.Templates as T
import Quenlark.Agents
import Quenlark.Settings
import Quenlark.Theme

// The card's secondary action: words and a symbol that light up under the
// pointer.
T.AbstractButton {
    id: root
    property string title
    property string symbol
    property string help
    readonly property color ink: hovered ? Island.palette.textPrimary : AgentTones.tooltipSecondaryInk
    hoverEnabled: true
    implicitHeight: 24
    implicitWidth: row.implicitWidth + 16
    Accessible.name: title
    ToolTipText { text: root.help; shown: root.hovered && root.help.length > 0 }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 5
            KitSymbol { name: root.symbol; size: 10; semibold: true; color: root.ink; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: root.title
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Medium
                color: root.ink
                anchors.verticalCenter: parent.verticalCenter
                Behavior on color { ColorAnimation { duration: 160 } }
            }
        }
    }
}
