import QtQuick
import QtQuick.Templates as T
import Quenlark.Agents
import Quenlark.Settings
import Quenlark.Theme

// A plain icon button of the agent card, its whole 24-point square taking
// clicks; its help is its tooltip and its accessible name.
T.AbstractButton {
    id: root
    property string symbol
    property string help
    implicitWidth: 24
    implicitHeight: 24
    hoverEnabled: true
    Accessible.name: help
    ToolTipText { shown: root.hovered && root.help.length > 0; text: root.help }
    contentItem: KitSymbol { name: root.symbol; size: 11; semibold: true; color: AgentTones.tooltipSecondaryInk }
}
