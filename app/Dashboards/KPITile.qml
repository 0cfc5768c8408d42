import QtQuick
import Quenlark.Theme

// One headline figure: label, value with its trend, the change against the
// period before (or why there is none) and a caption.
Rectangle {
    id: root
    property var tile: ({})
    radius: 12
    color: DashboardInk.group
    border.width: 1
    border.color: DashboardInk.groupEdge
    implicitHeight: column.implicitHeight + 28
    Accessible.role: Accessible.StaticText
    Accessible.name: tile.label || ""
    Accessible.description: tile.help || ""
    Accessible.ignored: false
    HoverHandler { id: hover }
    ToolTipText { shown: hover.hovered; text: root.tile.help || "" }

    Column {
        id: column
        x: 14; y: 14
        width: root.width - 28
        Text {
            objectName: "tileLabel"
            text: root.tile.label || ""
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Medium
            color: DashboardInk.secondary
        }
        Item {
            width: parent.width
            height: 38
            Text {
                objectName: "tileValue"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 2
                width: parent.width - (trend.visible ? trend.width + 10 : 0)
                text: root.tile.value || ""
                textFormat: Text.PlainText
                font.pixelSize: 28
                font.weight: Font.DemiBold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 17
                color: DashboardInk.primary
            }
            TrendLine {
                id: trend
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: !!root.tile.trend && root.tile.trend.points.length >= 2
                series: root.tile.trend || ({ points: [], stepped: false })
            }
        }
        Row {
            height: 18
            spacing: 4
            Text {
                visible: !!root.tile.delta
                text: root.tile.delta ? root.tile.delta.arrow : ""
                font.pixelSize: 10
                font.bold: true
                color: !root.tile.delta ? DashboardInk.secondary
                     : root.tile.delta.good > 0 ? DashboardInk.good
                     : root.tile.delta.good < 0 ? DashboardInk.critical : DashboardInk.secondary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "tileDelta"
                text: root.tile.delta ? root.tile.delta.amount : (root.tile.deltaNote || "")
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: root.tile.delta ? Font.Medium : Font.Normal
                color: root.tile.delta ? DashboardInk.primary : DashboardInk.tertiary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                visible: !!root.tile.delta
                text: root.tile.delta ? root.tile.delta.against : ""
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: DashboardInk.tertiary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            objectName: "tileCaption"
            width: parent.width
            text: root.tile.caption || ""
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: DashboardInk.secondary
            elide: Text.ElideMiddle
        }
    }
}
