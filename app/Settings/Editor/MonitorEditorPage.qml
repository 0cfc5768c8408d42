import QtQuick
import QtQuick.Controls.Basic as C
import Quenlark.Settings
import Quenlark.Items
import Quenlark.Theme

// The page on which one monitor is written or edited: header, query with its
// test run and preview, alert, schedule, agents and advanced settings over a
// footer with the one problem that blocks saving and the buttons.
//
// A host opens it for a file (`path`) or a new draft (`kindId`, optional
// `connectorName`, `startQuery`, `startTitle`, `startRule`, `startAlert`), or hands in a model it opened itself,
// and listens to `saved(path)` and `cancelled()`.
Item {
    id: root
    objectName: "monitorEditorPage"
    property MonitorEditorModel model: MonitorEditorModel {}
    property string path
    property string kindId
    property string connectorName
    property string startQuery
    property string startTitle
    property var startRule: ({})
    property string startAlert
    signal saved(string path)
    signal cancelled()

    Component.onCompleted: {
        if (root.path !== "")
            root.model.openFile(root.path)
        else if (root.kindId !== "")
            root.model.openNew(root.kindId, root.connectorName, root.startQuery, root.startTitle, root.startRule,
                               root.startAlert)
    }
    Component.onDestruction: root.model.close()
    Connections {
        target: root.model
        function onSaved(path) { root.saved(path) }
        function onCancelled() { root.cancelled() }
    }
    Connections {
        target: root.model.footer
        function onChanged() {
            if (root.model.footer.hasConflict && !root.conflictShown) {
                root.conflictShown = true
                Qt.callLater(root.revealConflict)
            } else if (!root.model.footer.hasConflict) {
                root.conflictShown = false
            }
        }
    }
    // A save that met a change on disk brings its card into view: the
    // footer's message speaks of it, and it sits below the last section.
    property bool conflictShown: false
    function revealConflict() {
        const flick = scroll.contentItem
        if (!conflictCard.visible || !flick)
            return
        const top = conflictCard.mapToItem(flick.contentItem, 0, 0).y
        const most = Math.max(0, flick.contentHeight - flick.height)
        flick.contentY = Math.max(0, Math.min(most, top - 12))
    }

    C.ScrollView {
        id: scroll
        objectName: "editorScroll"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        clip: true
        contentWidth: availableWidth
        C.ScrollBar.vertical.policy: C.ScrollBar.AsNeeded

        Column {
            id: column
            x: 28
            y: 8
            width: scroll.availableWidth - 56
            spacing: 24
            bottomPadding: 28

            // Header: title and connector.
            SettingsCard {
                objectName: "headerCard"
                width: column.width
                visible: root.model.queryBody.body !== "file"
                Row {
                    width: parent.width
                    spacing: 12
                    LabeledField {
                        label: "Title"
                        width: parent.width - 272
                        EditorTextField {
                            objectName: "titleField"
                            width: parent.width
                            placeholder: root.model.header.titlePlaceholder
                            value: root.model.header.title
                            onEdited: (text) => root.model.header.title = text
                        }
                    }
                    LabeledField {
                        label: "Runs on"
                        hint: root.model.header.connectionProblem
                        hintIsProblem: true
                        width: 260
                        FieldMenu {
                            objectName: "connectionMenu"
                            width: parent.width
                            options: root.model.header.connectionOptions
                            selection: root.model.header.connection
                            onPicked: (value) => root.model.header.connection = value
                        }
                    }
                }
            }

            // Query, test bar and preview.
            SettingsCard {
                objectName: "queryCard"
                width: column.width
                title: root.model.queryBody.title
                subtitle: root.model.queryBody.subtitle
                Loader {
                    id: body
                    objectName: "queryBody"
                    width: parent.width
                    sourceComponent: root.model.queryBody.body === "sql" ? sqlBody
                                   : root.model.queryBody.body === "validation" ? validationBody
                                   : root.model.queryBody.body === "form" ? formBody
                                   : root.model.queryBody.body === "file" ? fileBody : textBody
                }
                IslandDivider { x: -16; width: parent.width + 32; visible: root.model.queryBody.body !== "file" }
                Column {
                    visible: root.model.queryBody.body !== "file"
                    width: parent.width
                    spacing: 12
                    // The test bar: its texts on the left, the Test button held
                    // at the right edge whatever the last run said.
                    Item {
                        objectName: "testBar"
                        width: parent.width
                        height: Math.max(testButton.implicitHeight, testTexts.implicitHeight)
                        Row {
                            id: testTexts
                            anchors.left: parent.left
                            anchors.right: testButton.left
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            Text {
                                id: previewLabel
                                text: "Preview"
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: Island.ink.primary
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                objectName: "testIdle"
                                visible: root.model.testRun.testState === "idle" || root.model.testRun.testState === "running"
                                width: Math.max(0, testTexts.width - previewLabel.width - testTexts.spacing)
                                text: root.model.testRun.testStatus
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pointSize: 8.625
                                color: Island.ink.tertiary
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            StatusCapsule {
                                objectName: "testStatus"
                                visible: root.model.testRun.testState === "rows" || root.model.testRun.testState === "failure"
                                showsDot: true
                                tint: root.model.testRun.testState === "failure" ? Island.tint.error
                                    : root.model.testRun.testHasRows ? Island.tint.ok : Island.tint.muted
                                text: root.model.testRun.testStatus
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        TestButton {
                            id: testButton
                            objectName: "testButton"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Test"
                            testing: root.model.testRun.testState === "running"
                            enabled: root.model.testRun.canTest
                            onClicked: root.model.runTest()
                        }
                    }
                    // The preview of the last test.
                    Item {
                        objectName: "previewEmpty"
                        visible: root.model.testRun.testState === "rows" && !root.model.testRun.testHasRows
                        width: parent.width
                        height: 56
                        IslandInset { anchors.fill: parent; radius: 8 }
                        Row {
                            anchors.centerIn: parent
                            spacing: 8
                            KitSymbol { name: "checkmark.circle.fill"; size: 13; color: Island.tint.ok; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: root.model.testRun.noMatchesText; textFormat: Text.PlainText; font.pixelSize: 12; color: Island.ink.secondary }
                        }
                    }
                    // Rows the provider reads as items: the item rows of the
                    // alert views, then a line counting the rest.
                    Column {
                        objectName: "previewItems"
                        visible: root.model.testRun.testState === "rows" && root.model.testRun.testShowsItems
                        width: parent.width
                        spacing: 8
                        Item {
                            width: parent.width
                            height: previewItemRows.implicitHeight
                            IslandInset { anchors.fill: parent; radius: 8 }
                            Column {
                                id: previewItemRows
                                width: parent.width
                                Repeater {
                                    model: root.model.testRun.previewItems
                                    delegate: Column {
                                        id: previewEntry
                                        required property var modelData
                                        required property int index
                                        width: previewItemRows.width
                                        IslandDivider { visible: previewEntry.index > 0; width: parent.width; leading: 30 }
                                        ItemRow {
                                            objectName: "previewItem" + previewEntry.index
                                            width: parent.width
                                            entry: previewEntry.modelData
                                        }
                                    }
                                }
                            }
                        }
                        Text {
                            objectName: "previewMore"
                            visible: text !== ""
                            leftPadding: 1
                            text: root.model.testRun.previewMoreText
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: Island.ink.tertiary
                        }
                    }
                    RowsTable {
                        objectName: "previewTable"
                        visible: root.model.testRun.testState === "rows" && root.model.testRun.testHasRows && !root.model.testRun.testShowsItems
                        width: parent.width
                        model: root.model.testRun.previewRows
                        fillsHeight: false
                        inset: true
                    }
                    FailureWell {
                        objectName: "previewFailure"
                        visible: root.model.testRun.testState === "failure"
                        width: parent.width
                        message: root.model.testRun.testError
                    }
                }
            }

            SettingsCard {
                visible: root.model.queryBody.body !== "file"
                width: column.width
                title: "Alert"
                subtitle: "When the island opens for this monitor."
                EditorAlertCard { model: root.model; width: parent.width }
            }
            ScheduleSection { visible: root.model.queryBody.body !== "file"; model: root.model; width: column.width }
            EditorAgentsSection { visible: root.model.queryBody.body !== "file"; model: root.model; width: column.width }
            EditorAdvancedSection { visible: root.model.queryBody.body !== "file"; model: root.model; width: column.width }

            // A save that met a change on disk: both texts side by side.
            SettingsCard {
                id: conflictCard
                objectName: "conflictCard"
                visible: root.model.footer.hasConflict
                width: column.width
                title: "The file changed on disk"
                subtitle: "Neither version is lost: keep yours over it, save yours as a new monitor, or cancel and open the file again."
                Row {
                    width: parent.width
                    spacing: 12
                    LabeledField {
                        label: "On disk now"
                        width: (parent.width - 12) / 2
                        CodeBlock { objectName: "conflictDisk"; width: parent.width; text: root.model.footer.conflictDiskText; maxHeight: 220 }
                    }
                    LabeledField {
                        label: "Yours"
                        width: (parent.width - 12) / 2
                        CodeBlock { objectName: "conflictOurs"; width: parent.width; text: root.model.footer.conflictOurText; maxHeight: 220 }
                    }
                }
                Row {
                    spacing: 8
                    SettingsButton { objectName: "overwrite"; text: "Keep Mine"; onClicked: root.model.overwrite() }
                    SettingsButton { objectName: "saveCopy"; text: "Save Mine as New"; onClicked: root.model.saveCopy() }
                }
            }
        }
    }

    FormFooter {
        id: footer
        objectName: "editorFooter"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        message: root.model.footer.footerMessage
        symbol: "info"
        isError: root.model.footer.footerIsError
        SettingsButton {
            objectName: "cancelButton"
            text: "Cancel"
            onClicked: root.model.cancel()
        }
        SettingsButton {
            objectName: "saveButton"
            kind: "prominent"
            text: root.model.footer.saveTitle
            enabled: root.model.footer.canSave
            onClicked: root.model.save()
        }
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        // Return is the default action, except in a multi-line editor,
        // where it starts a new line, and in a token field holding typed
        // text, where it adds the token.
        enabled: root.model.footer.canSave && root.visible
                 && !(root.Window.activeFocusItem && root.Window.activeFocusItem.lineCount !== undefined)
                 && !(root.Window.activeFocusItem && root.Window.activeFocusItem.takesReturn === true)
        context: Qt.WindowShortcut
        onActivated: root.model.save()
    }

    Component { id: sqlBody; SQLQueryBody { model: root.model } }
    Component { id: validationBody; ValidationQueryBody { model: root.model } }
    Component { id: formBody; KeyValueFormBody { model: root.model } }
    Component { id: textBody; TextQueryBody { model: root.model } }
    Component { id: fileBody; MonitorFileBody { model: root.model } }
}
