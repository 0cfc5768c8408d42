import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A folder path as breadcrumbs: the folder symbol, then its last parts with
// a chevron between them; the whole path in the tooltip.
Item {
    id: root
    property string path
    property var parts: []
    property string symbol: "folder"
    property color tint: Island.tint.info
    implicitWidth: crumbs.implicitWidth + 16
    implicitHeight: 22
    Accessible.role: Accessible.StaticText
    Accessible.name: path

    IslandInset { anchors.fill: parent; radius: 6 }
    Row {
        id: crumbs
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        KitSymbol { name: root.symbol; size: 11; color: root.tint; anchors.verticalCenter: parent.verticalCenter }
        Repeater {
            model: root.parts
            delegate: Row {
                required property string modelData
                required property int index
                spacing: 5
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                KitSymbol {
                    visible: index > 0
                    name: "chevron.right"
                    size: 8
                    color: Island.ink.tertiary
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "crumb"
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: index === root.parts.length - 1 ? Island.ink.primary : Island.ink.secondary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
    HoverHandler { id: hover }
    ToolTipText { shown: hover.hovered; text: root.path }
}
