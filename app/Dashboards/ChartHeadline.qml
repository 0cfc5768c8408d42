import QtQuick

// The readout over a chart: a caption, the large figures and one detail line.
Column {
    id: root
    property var readout: ({})
    spacing: 3
    Text {
        objectName: "caption"
        text: root.readout.caption || ""
        textFormat: Text.PlainText
        font.pointSize: 8.625
        color: DashboardInk.secondary
        elide: Text.ElideRight
        width: root.width
    }
    Row {
        spacing: 14
        Repeater {
            model: root.readout.figures || []
            Row {
                required property var modelData
                spacing: 5
                Rectangle {
                    visible: !!modelData.color
                    width: 8; height: 8; radius: 4
                    color: modelData.color || "transparent"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "figure"
                    text: modelData.value
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: DashboardInk.primary
                }
                Text {
                    text: modelData.unit
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: DashboardInk.secondary
                    anchors.baseline: parent.children[1].baseline
                }
            }
        }
    }
    Text {
        objectName: "detail"
        text: root.readout.detail || " "
        textFormat: Text.PlainText
        font.pointSize: 8.625
        color: DashboardInk.tertiary
        elide: Text.ElideRight
        width: root.width
    }
}
