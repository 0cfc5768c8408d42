import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings

// The frame of one chart or list: title, subtitle, legend, the switch to a
// data table, and the body. A body height makes the content scroll inside
// it (lists); otherwise the card takes its content's height and keeps it
// when the table shows.
Rectangle {
    id: root
    property string title
    property string subtitle
    property var legend: []
    property var table: null
    property real bodyHeight: 0
    property bool showsTable: false
    default property alias content: holder.data
    property real chartHeight: 0

    radius: 12
    color: DashboardInk.group
    border.width: 1
    border.color: DashboardInk.groupEdge
    implicitHeight: column.implicitHeight + 32
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Column {
        id: column
        x: 16; y: 16
        width: root.width - 32
        spacing: 16
        Item {
            width: parent.width
            height: Math.max(titles.implicitHeight, legendView.implicitHeight, toggle.height)
            Column {
                id: titles
                width: parent.width - (legendView.visible ? legendView.width + 20 : 0) - (toggle.visible ? toggle.width + 12 : 0)
                spacing: 3
                Text {
                    objectName: "cardTitle"
                    text: root.title
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: DashboardInk.primary
                }
                Text {
                    objectName: "cardSubtitle"
                    visible: root.subtitle !== ""
                    width: parent.width
                    text: root.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: 8.625
                    color: DashboardInk.secondary
                }
            }
            Legend {
                id: legendView
                objectName: "legend"
                y: 2
                anchors.right: toggle.visible ? toggle.left : parent.right
                anchors.rightMargin: toggle.visible ? 12 : 0
                entries: root.legend
                visible: root.legend.length > 0 && !root.showsTable
            }
            TableSwitch {
                id: toggle
                objectName: "tableSwitch"
                visible: root.table !== null
                anchors.right: parent.right
                y: -3
                showsTable: root.showsTable
                onClicked: root.showsTable = !root.showsTable
            }
        }
        Item {
            id: body
            width: parent.width
            height: root.showsTable ? (root.bodyHeight > 0 ? root.bodyHeight : Math.max(root.chartHeight, 60))
                                    : (root.bodyHeight > 0 ? root.bodyHeight : holder.childrenRect.height)
            clip: root.bodyHeight > 0 || root.showsTable
            Flickable {
                id: flick
                anchors.fill: parent
                visible: !root.showsTable
                interactive: root.bodyHeight > 0
                contentHeight: holder.childrenRect.height
                boundsBehavior: Flickable.StopAtBounds
                C.ScrollBar.vertical: C.ScrollBar { policy: root.bodyHeight > 0 && flick.contentHeight > flick.height ? C.ScrollBar.AlwaysOn : C.ScrollBar.AsNeeded }
                Item {
                    id: holder
                    // Room for the scroll bar beside a list.
                    width: flick.width - (root.bodyHeight > 0 ? 10 : 0)
                    height: childrenRect.height
                    onHeightChanged: if (root.bodyHeight <= 0 && !root.showsTable && height > 0) root.chartHeight = height
                }
            }
            Flickable {
                anchors.fill: parent
                visible: root.showsTable
                contentHeight: tableView.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                C.ScrollBar.vertical: C.ScrollBar { }
                DataTableView {
                    id: tableView
                    objectName: "dataTable"
                    width: parent.width
                    table: root.table || ({ columns: [], rows: [] })
                }
            }
        }
    }
}
