import QtQuick

// One row per monitor with its checks in the period, worst first.
Column {
    id: root
    property var rows: []
    signal open(string id)
    width: parent ? parent.width : 600
    readonly property real fill: width - 16 - 19 - 96 - 56 - 64 - 184 - 84
    Row {
        x: 8
        height: 20
        Repeater {
            model: [["Status", 96, Text.AlignLeft], ["Monitor", root.fill, Text.AlignLeft], ["Checks", 56, Text.AlignRight],
                    ["Success", 64, Text.AlignRight], ["", 14, Text.AlignLeft], ["Last error", 170, Text.AlignLeft], ["Last check", 84, Text.AlignRight]]
            Text {
                required property var modelData
                width: modelData[1]
                horizontalAlignment: modelData[2]
                text: modelData[0]
                font.pixelSize: 11; font.weight: Font.Medium
                color: DashboardInk.tertiary
            }
        }
    }
    Rectangle { width: root.width; height: 1; color: DashboardInk.separator }
    Repeater {
        model: root.rows
        Column {
            required property var modelData
            required property int index
            width: root.width
            Rectangle { visible: index > 0; x: 8; width: root.width - 16; height: 1; color: DashboardInk.separator }
            ListRow {
                objectName: "healthRow"
                width: root.width
                clickable: modelData.exists
                onActivated: root.open(modelData.id)
                Accessible.role: Accessible.Row
                Accessible.name: modelData.name + ", " + modelData.state
                Row {
                    Item {
                        width: 96; height: 28
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            height: 18; radius: 9
                            width: stateText.implicitWidth + 20
                            color: Qt.rgba(DashboardInk.status(modelData.stateColor).r, DashboardInk.status(modelData.stateColor).g,
                                           DashboardInk.status(modelData.stateColor).b, 0.16)
                            Rectangle { x: 7; anchors.verticalCenter: parent.verticalCenter; width: 5; height: 5; radius: 2.5; color: DashboardInk.status(modelData.stateColor) }
                            Text { id: stateText; x: 15; anchors.verticalCenter: parent.verticalCenter; text: modelData.state; font.pixelSize: 10; font.weight: Font.Medium; color: DashboardInk.status(modelData.stateColor) }
                        }
                    }
                    Column {
                        width: root.fill
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text { width: parent.width; text: modelData.name; textFormat: Text.PlainText; elide: Text.ElideMiddle; font.pixelSize: 12; color: modelData.exists ? DashboardInk.primary : DashboardInk.secondary }
                        Text { text: modelData.detail; textFormat: Text.PlainText; font.pixelSize: 10; color: DashboardInk.secondary }
                    }
                    Text { width: 56; anchors.verticalCenter: parent.verticalCenter; horizontalAlignment: Text.AlignRight; text: modelData.checks; font.pixelSize: 11; color: DashboardInk.secondary }
                    Text { width: 64; anchors.verticalCenter: parent.verticalCenter; horizontalAlignment: Text.AlignRight; text: modelData.success; font.pixelSize: 11; color: DashboardInk.secondary }
                    Item { width: 14; height: 1 }
                    Text { width: 170; anchors.verticalCenter: parent.verticalCenter; text: modelData.lastError; elide: Text.ElideRight; font.pixelSize: 11; color: DashboardInk.secondary }
                    Text { width: 84; anchors.verticalCenter: parent.verticalCenter; horizontalAlignment: Text.AlignRight; text: modelData.lastCheck; font.pixelSize: 11; color: DashboardInk.secondary }
                }
            }
        }
    }
}
