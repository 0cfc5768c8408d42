import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings
import Quenlark.Theme

// The About section: the application's name and version, the way back to
// the welcome window and its website, the feedback actions with the
// diagnostic report, the credits, and the independence notice.
Item {
    id: root
    property AboutPaneModel paneModel

    Flickable {
        id: scroll
        anchors.fill: parent
        contentHeight: column.implicitHeight + 42
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }
        Column {
            id: column
            width: Math.min(560, scroll.width - 56)
            x: (scroll.width - width) / 2
            y: 14
            spacing: 24
            Column {
                width: parent.width
                topPadding: 8
                bottomPadding: 8
                // The application's own icon, as the desktop's menu shows it.
                Image {
                    objectName: "aboutAppIcon"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 96; height: 96
                    sourceSize: Qt.size(96 * Screen.devicePixelRatio, 96 * Screen.devicePixelRatio)
                    source: "qrc:/quenlark/icons/quenlark.svg"
                    smooth: true
                    // The icon's own tile is nearly the window's black: its
                    // edge is drawn so the tile reads on the dark pane.
                    Rectangle {
                        x: parent.width * 4 / 64; y: x
                        width: parent.width * 56 / 64; height: width
                        radius: parent.width * 14 / 64
                        color: "transparent"
                        border.color: Island.fill.windowEdge
                        border.width: 1
                    }
                }
                Item { width: 1; height: 14 }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.paneModel ? root.paneModel.appName : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 22
                    font.bold: true
                    font.letterSpacing: -0.3
                    color: Island.ink.primary
                }
                TextEdit {
                    objectName: "aboutVersion"
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 4
                    readOnly: true
                    selectByMouse: true
                    text: "Version " + (root.paneModel ? root.paneModel.version : "")
                    textFormat: TextEdit.PlainText
                    font.pixelSize: 12
                    color: Island.ink.secondary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 10
                    text: "Watch what matters. Hand off the fix."
                    textFormat: Text.PlainText
                    font: Island.font.pageSubtitle
                    color: Island.ink.secondary
                }
                Item { width: 1; height: 14 }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    SettingsButton {
                        objectName: "aboutShowWelcome"
                        visible: root.paneModel && root.paneModel.canShowWelcome
                        size: "small"
                        text: "Show Welcome"
                        onClicked: root.paneModel.showWelcome()
                        ToolTipText { shown: parent.hovered; text: "The welcome window, from its first step" }
                    }
                    SettingsButton {
                        objectName: "aboutWebsite"
                        visible: root.paneModel && root.paneModel.websiteHost !== ""
                        size: "small"
                        outbound: true
                        text: root.paneModel ? root.paneModel.websiteHost : ""
                        onClicked: root.paneModel.openWebsite()
                        ToolTipText { shown: parent.hovered; text: root.paneModel ? root.paneModel.website : "" }
                    }
                }
            }
            Column {
                width: parent.width
                spacing: 8
                Text { x: 4; text: "Feedback"; textFormat: Text.PlainText; font: Island.font.sectionTitle; color: Island.ink.primary }
                Item {
                    width: parent.width
                    height: rows.implicitHeight
                    IslandGroup { anchors.fill: parent }
                    Column {
                        id: rows
                        width: parent.width
                        Repeater {
                            model: [
                                { name: "sendFeedback", title: "Send Feedback", subtitle: "" },
                                { name: "reportProblem", title: "Report a Problem", subtitle: "" },
                                { name: "reportOnGitHub", title: "Report on GitHub", subtitle: "A public issue, filled in for you to read and send." },
                                { name: "copyReport", title: "", subtitle: "" }
                            ]
                            delegate: Column {
                                required property var modelData
                                required property int index
                                width: rows.width
                                IslandDivider { visible: index > 0; width: parent.width; leading: 14 }
                                Item {
                                    objectName: "about:" + modelData.name
                                    width: parent.width
                                    height: modelData.subtitle !== "" ? 52 : 40
                                    Rectangle { anchors.fill: parent; color: rowArea.containsMouse ? Island.fill.hover : "transparent" }
                                    Column {
                                        x: 14
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 2
                                        Text {
                                            text: modelData.name === "copyReport"
                                                  ? (root.paneModel && root.paneModel.copied ? "Report Copied" : "Copy Diagnostic Report")
                                                  : modelData.title
                                            textFormat: Text.PlainText
                                            font: Island.font.rowTitle
                                            color: Island.ink.primary
                                        }
                                        Text {
                                            visible: modelData.subtitle !== ""
                                            text: modelData.subtitle
                                            textFormat: Text.PlainText
                                            font: Island.font.rowDetail
                                            color: Island.ink.secondary
                                        }
                                    }
                                    KitSymbol {
                                        anchors.right: parent.right
                                        anchors.rightMargin: 14
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: modelData.name === "copyReport" ? "doc.on.doc" : "arrow.up.right"
                                        size: 11
                                        color: Island.ink.tertiary
                                    }
                                    MouseArea {
                                        id: rowArea
                                        anchors.fill: parent
                                        hoverEnabled: true
                                        onClicked: root.paneModel[modelData.name]()
                                    }
                                }
                            }
                        }
                    }
                }
                Text {
                    objectName: "aboutNotice"
                    visible: root.paneModel && root.paneModel.notice !== ""
                    width: parent.width
                    leftPadding: 4
                    text: root.paneModel ? root.paneModel.notice : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Island.tint.warning
                    wrapMode: Text.Wrap
                }
                SectionFooter { width: parent.width; text: root.paneModel ? root.paneModel.feedbackFooter : "" }
            }
            Column {
                width: parent.width
                spacing: 8
                Text { x: 4; text: "Credits"; textFormat: Text.PlainText; font: Island.font.sectionTitle; color: Island.ink.primary }
                Item {
                    width: parent.width
                    height: creditRows.implicitHeight
                    IslandGroup { anchors.fill: parent }
                    Column {
                        id: creditRows
                        objectName: "aboutCredits"
                        width: parent.width
                        Repeater {
                            model: root.paneModel ? root.paneModel.credits : []
                            delegate: Column {
                                required property var modelData
                                required property int index
                                width: creditRows.width
                                IslandDivider { visible: index > 0; width: parent.width; leading: 14 }
                                Item {
                                    objectName: "credit:" + modelData.name
                                    width: parent.width
                                    height: 52
                                    Rectangle { anchors.fill: parent; color: creditArea.containsMouse ? Island.fill.hover : "transparent" }
                                    Column {
                                        x: 14
                                        width: parent.width - 50
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 2
                                        Text {
                                            text: modelData.name
                                            textFormat: Text.PlainText
                                            font: Island.font.rowTitle
                                            color: Island.ink.primary
                                        }
                                        Text {
                                            width: parent.width
                                            text: modelData.subtitle
                                            textFormat: Text.PlainText
                                            font: Island.font.rowDetail
                                            color: Island.ink.secondary
                                            elide: Text.ElideRight
                                        }
                                    }
                                    KitSymbol {
                                        anchors.right: parent.right
                                        anchors.rightMargin: 14
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "arrow.up.right"
                                        size: 11
                                        color: Island.ink.tertiary
                                    }
                                    MouseArea {
                                        id: creditArea
                                        anchors.fill: parent
                                        hoverEnabled: true
                                        onClicked: root.paneModel.openCredit(index)
                                    }
                                    ToolTipText { shown: creditArea.containsMouse; text: modelData.page }
                                }
                            }
                        }
                    }
                }
            }
            Column {
                width: parent.width
                spacing: 10
                Text { x: 4; text: "An independent app"; textFormat: Text.PlainText; font: Island.font.sectionTitle; color: Island.ink.primary }
                Item {
                    width: parent.width
                    height: notice.implicitHeight + 24
                    IslandGroup { anchors.fill: parent }
                    Text {
                        id: notice
                        objectName: "independence"
                        x: 14; y: 12
                        width: parent.width - 28
                        text: root.paneModel ? root.paneModel.independence : ""
                        textFormat: Text.PlainText
                        font: Island.font.rowDetail
                        color: Island.ink.secondary
                        lineHeight: 1.15
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
