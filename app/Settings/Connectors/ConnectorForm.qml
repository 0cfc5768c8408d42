import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings
import Quenlark.Theme

// The connector form: the provider's fields in titled cards, the card that
// tests the sign-in, and the footer with the provider's verdict and the
// Save / Add Connector, Cancel and Delete… buttons. Every keystroke goes
// straight to the model, which cancels a running test and clears a shown
// outcome or save error.
Item {
    id: root
    property ConnectorFormModel form
    // The recommended monitors for the connector being edited; none while adding.
    property RecommendedMonitorsOffer offer: null
    property var openMonitors: null

    function symbolFor(name) {
        return name === "lock.fill" ? "key" : name === "info.circle" ? "info" : name
    }

    Flickable {
        id: scroll
        objectName: "formScroll"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        contentHeight: column.implicitHeight + 36
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }
        Column {
            id: column
            x: 28; y: 8
            width: scroll.width - 56
            spacing: 24
            RecommendedMonitorsBanner {
                objectName: "formOffer"
                width: column.width
                offer: root.offer
                openMonitors: root.openMonitors
            }
            Repeater {
                model: root.form ? root.form.cards : []
                delegate: SettingsCard {
                    id: card
                    required property var modelData
                    width: column.width
                    title: modelData.title
                    Repeater {
                        model: card.modelData.lines
                        delegate: Row {
                            id: line
                            required property var modelData
                            width: column.width - 32
                            spacing: 12
                            Repeater {
                                model: line.modelData
                                delegate: LabeledField {
                                    id: field
                                    required property var modelData
                                    objectName: "field:" + modelData.id
                                    width: (line.width - (line.modelData.length - 1) * 12) / line.modelData.length
                                    label: modelData.label
                                    hint: modelData.hint
                                    link: modelData.helpURL
                                    Loader {
                                        width: field.width
                                        sourceComponent: field.modelData.kind === "secret" ? secretControl
                                                       : field.modelData.kind === "choice" ? choiceControl
                                                       : field.modelData.kind === "date" ? dateControl : textControl
                                        onLoaded: item.fieldData = field.modelData
                                    }
                                }
                            }
                        }
                    }
                }
            }
            SettingsCard {
                objectName: "testCard"
                width: column.width
                title: "Check it works"
                Column {
                    width: column.width - 32
                    spacing: 10
                    Item {
                        width: parent.width
                        height: Math.max(testButton.implicitHeight, outcome.implicitHeight)
                        Row {
                            id: outcome
                            anchors.left: parent.left
                            anchors.right: testButton.left
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            Text {
                                objectName: "testNote"
                                visible: root.form && (root.form.testState === "none" || root.form.testState === "testing")
                                width: parent.width
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.form ? root.form.testNote : ""
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: Island.ink.secondary
                                wrapMode: Text.Wrap
                            }
                            StatusCapsule {
                                objectName: "testPill"
                                visible: root.form && (root.form.testState === "connected" || root.form.testState === "failed")
                                anchors.verticalCenter: parent.verticalCenter
                                showsDot: true
                                text: root.form && root.form.testState === "connected" ? "Connected" : "Failed"
                                tint: root.form && root.form.testState === "connected" ? Island.tint.ok : Island.tint.error
                            }
                            Text {
                                objectName: "testSummary"
                                visible: root.form && root.form.testState === "connected"
                                width: parent.width - 110
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.form ? root.form.testSummary : ""
                                textFormat: Text.PlainText
                                font.family: "monospace"
                                font.pointSize: 8.625
                                color: Island.ink.secondary
                                elide: Text.ElideMiddle
                            }
                        }
                        TestButton {
                            id: testButton
                            objectName: "testConnector"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Test connector"
                            testSymbol: "bolt.fill"
                            testing: root.form && root.form.testState === "testing"
                            enabled: root.form && root.form.canTest
                            onClicked: root.form.runTest()
                        }
                    }
                    Column {
                        objectName: "reach"
                        visible: root.form && root.form.testState === "connected" && root.form.reach.headline !== undefined
                        width: parent.width
                        spacing: 8
                        Text {
                            text: root.form && root.form.reach.headline ? root.form.reach.headline : ""
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: Island.ink.primary
                        }
                        Item {
                            readonly property int count: root.form && root.form.reach.items ? root.form.reach.items.length : 0
                            visible: count > 0
                            width: parent.width
                            height: Math.min(count, 7) * 24 + 8
                            IslandInset { anchors.fill: parent }
                            ListView {
                                anchors.fill: parent
                                anchors.topMargin: 4
                                anchors.bottomMargin: 4
                                clip: true
                                model: root.form && root.form.reach.items ? root.form.reach.items : []
                                delegate: Item {
                                    required property var modelData
                                    width: ListView.view.width
                                    height: 24
                                    Text {
                                        x: 12
                                        width: parent.width - 24 - detail.implicitWidth
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: modelData.title
                                        textFormat: Text.PlainText
                                        font.family: "monospace"
                                        font.pixelSize: 12
                                        color: Island.ink.primary
                                        elide: Text.ElideMiddle
                                    }
                                    Text {
                                        id: detail
                                        anchors.right: parent.right
                                        anchors.rightMargin: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: modelData.detail
                                        textFormat: Text.PlainText
                                        font.pixelSize: 11
                                        color: Island.ink.tertiary
                                    }
                                }
                            }
                        }
                        Text {
                            visible: text !== ""
                            width: parent.width
                            text: root.form && root.form.reach.hint ? root.form.reach.hint : ""
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: root.form && root.form.reach.isProblem ? Island.tint.warning : Island.ink.tertiary
                            wrapMode: Text.Wrap
                        }
                    }
                    FailureWell {
                        objectName: "testFailure"
                        visible: root.form && root.form.testState === "failed"
                        width: parent.width
                        message: root.form ? root.form.testFailure : ""
                    }
                }
            }
        }
    }
    FormFooter {
        id: footer
        objectName: "formFooter"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        message: root.form ? root.form.footerMessage : ""
        symbol: root.symbolFor(root.form ? root.form.footerSymbol : "")
        isError: root.form ? root.form.footerIsError : false
        SettingsButton {
            objectName: "formDelete"
            visible: root.form && root.form.showsDelete
            text: "Delete…"
            destructive: true
            onClicked: root.form.requestDelete()
        }
        SettingsButton {
            objectName: "formCancel"
            text: root.form ? root.form.cancelTitle : "Cancel"
            onClicked: root.form.cancel()
        }
        SettingsButton {
            objectName: "formSave"
            kind: "prominent"
            text: root.form ? root.form.primaryTitle : ""
            enabled: root.form && root.form.canSave
            onClicked: root.form.save()
        }
    }
    // Return saves, as the window's default action.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible && root.form && root.form.canSave
        onActivated: root.form.save()
    }

    Component {
        id: textControl
        SettingsTextField {
            property var fieldData: ({})
            objectName: "input:" + fieldData.id
            placeholder: fieldData.placeholder
            monospaced: fieldData.kind === "identifier"
            enabled: !fieldData.disabled
            opacity: enabled ? 1 : 0.5
            text: root.form ? root.form.value(fieldData.id) : ""
            Connections {
                target: input
                function onTextEdited() { root.form.setValue(fieldData.id, input.text) }
            }
            Connections {
                target: root.form
                function onValuesChanged() {
                    const now = root.form.value(fieldData.id)
                    if (input.text !== now)
                        input.text = now
                }
            }
        }
    }
    Component {
        id: secretControl
        SettingsSecureField {
            property var fieldData: ({})
            objectName: "input:" + fieldData.id
            placeholder: root.form && root.form.editing ? root.form.secretPlaceholder : fieldData.placeholder
            text: root.form ? root.form.value(fieldData.id) : ""
            Connections {
                target: input
                function onTextEdited() { root.form.setValue(fieldData.id, input.text) }
            }
            Connections {
                target: root.form
                function onValuesChanged() {
                    const now = root.form.value(fieldData.id)
                    if (input.text !== now)
                        input.text = now
                }
            }
        }
    }
    Component {
        id: choiceControl
        FieldMenu {
            property var fieldData: ({})
            objectName: "input:" + fieldData.id
            options: fieldData.options
            selection: root.form ? (root.form.values[fieldData.id] || "") : ""
            onPicked: (value) => root.form.setValue(fieldData.id, value)
        }
    }
    Component {
        id: dateControl
        Row {
            property var fieldData: ({})
            spacing: 8
            readonly property string day: root.form ? (root.form.values[fieldData.id] || "") : ""
            readonly property bool isDay: /^\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])$/.test(day)
            SettingsTextField {
                id: dayField
                objectName: "input:" + fieldData.id
                visible: parent.isDay
                width: 140
                monospaced: true
                placeholder: "yyyy-mm-dd"
                text: parent.day
                Connections {
                    target: dayField.input
                    function onTextEdited() { root.form.setValue(fieldData.id, dayField.input.text) }
                }
            }
            SettingsButton {
                visible: parent.isDay
                text: "Clear"
                size: "small"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: root.form.setValue(fieldData.id, "")
            }
            SettingsButton {
                objectName: "setDate"
                visible: !parent.isDay
                text: "Set a Date"
                size: "small"
                onClicked: {
                    const next = new Date()
                    const day = next.getDate()
                    next.setDate(1)
                    next.setMonth(next.getMonth() + 1)
                    const last = new Date(next.getFullYear(), next.getMonth() + 1, 0).getDate()
                    next.setDate(Math.min(day, last))
                    root.form.setValue(fieldData.id, Qt.formatDate(next, "yyyy-MM-dd"))
                }
            }
        }
    }
}
