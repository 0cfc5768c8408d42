import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings
import Quenlark.Theme

// The Connectors section: the saved connectors by provider, the provider
// picker, or the connector form, as the route says; every route change
// makes a new screen that sharpens in. The delete sheet opens over any of
// them while a connector waits for confirmation.
Item {
    id: root
    property ConnectorsPaneModel paneModel

    Loader {
        id: screen
        objectName: "connectorsScreen"
        anchors.fill: parent
        property string routeKey: root.paneModel ? root.paneModel.routeKey : ""
        property string page: root.paneModel ? root.paneModel.page : ""
        sourceComponent: page === "list" ? listScreen : page === "choosing" ? pickerScreen
                       : (page === "adding" || page === "editing") && root.paneModel.form ? formScreen : null
        onRouteKeyChanged: { opacity = 0; reveal.restart() }
        NumberAnimation { id: reveal; target: screen; property: "opacity"; to: 1; duration: 240; easing.type: Easing.OutQuad }
    }
    Component.onCompleted: if (paneModel) paneModel.reload()

    Component {
        id: listScreen
        Flickable {
            id: scroll
            contentHeight: list.implicitHeight + 42
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }
            Column {
                id: list
                x: 28; y: 14
                width: scroll.width - 56
                spacing: 24
                Row {
                    visible: root.paneModel.notice !== ""
                    spacing: 6
                    KitSymbol { name: "exclamationmark.triangle.fill"; size: 12; color: Island.tint.warning }
                    Text {
                        objectName: "connectorsNotice"
                        width: list.width - 20
                        text: root.paneModel.notice
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Island.tint.warning
                        wrapMode: Text.Wrap
                    }
                }
                RecommendedMonitorsBanner {
                    objectName: "recommendedOffer"
                    width: list.width
                    offer: root.paneModel.offer
                    openMonitors: function() { root.paneModel.showMonitors() }
                }
                UsageInvitation {
                    objectName: "usageInvitation"
                    width: list.width
                    shown: root.paneModel.showsInvitation
                    onAnswered: (share) => root.paneModel.answerInvitation(share)
                }
                Item {
                    visible: root.paneModel.isEmpty
                    width: list.width
                    height: visible ? empty.implicitHeight + 72 : 0
                    EmptyStateView {
                        id: empty
                        objectName: "noConnectors"
                        y: 56
                        width: parent.width
                        symbol: "powerplug.fill"
                        tint: Island.tint.teal
                        title: "No connectors yet"
                        message: "A connector is an account at a provider, such as Snowflake. Your monitors run on it."
                        SettingsButton {
                            objectName: "emptyAddConnector"
                            text: "Add Connector"
                            symbol: "plus"
                            kind: "prominent"
                            size: "large"
                            onClicked: root.paneModel.addConnector()
                        }
                    }
                }
                Repeater {
                    model: root.paneModel.groups
                    delegate: Column {
                        id: group
                        required property var modelData
                        objectName: "providerGroup:" + modelData.id
                        width: list.width
                        spacing: 10
                        Item {
                            width: parent.width
                            height: 24
                            ProviderMark {
                                x: 4
                                size: 24
                                provider: group.modelData.id
                                name: group.modelData.name
                                tint: group.modelData.color
                            }
                            Text {
                                x: 38
                                anchors.verticalCenter: parent.verticalCenter
                                text: group.modelData.name
                                textFormat: Text.PlainText
                                font: Island.font.sectionTitle
                                color: Island.ink.primary
                            }
                            Text {
                                objectName: "groupCount"
                                anchors.right: parent.right
                                anchors.rightMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                text: group.modelData.count
                                textFormat: Text.PlainText
                                font: Island.font.sectionSubtitle
                                color: Island.ink.tertiary
                            }
                        }
                        Item {
                            width: parent.width
                            height: rows.implicitHeight
                            IslandGroup { anchors.fill: parent }
                            Column {
                                id: rows
                                width: parent.width
                                Repeater {
                                    model: group.modelData.rows
                                    delegate: Column {
                                        required property var modelData
                                        required property int index
                                        width: rows.width
                                        IslandDivider { visible: index > 0; width: parent.width; leading: 14 }
                                        ConnectorRow {
                                            objectName: "connectorRow:" + modelData.id
                                            width: parent.width
                                            row: modelData
                                            onEdit: root.paneModel.edit(modelData.id)
                                            onRemove: root.paneModel.askDelete(modelData.id)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    Component {
        id: pickerScreen
        ProviderPicker { paneModel: root.paneModel }
    }
    Component {
        id: formScreen
        ConnectorForm {
            form: root.paneModel.form
            offer: root.paneModel.page === "editing" ? root.paneModel.formOffer : null
            openMonitors: function() { root.paneModel.showMonitors() }
        }
    }

    DeleteConnectorSheet {
        id: sheet
        paneModel: root.paneModel
        readonly property bool wanted: root.paneModel ? root.paneModel.showsSheet : false
        onWantedChanged: wanted ? open() : close()
        Component.onCompleted: if (wanted) open()
    }
}
