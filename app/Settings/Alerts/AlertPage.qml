import QtQuick
import QtQuick.Controls
import Quenlark.Items
import Quenlark.Settings
import Quenlark.Theme

// One alert: where it stands and what it saw against what its rule expects,
// the rows or items that fired it, its details and its activity with notes.
// Two columns when the page is tall enough, else a compact strip.
Item {
    id: root
    property AlertsPaneModel paneModel
    property string alertID
    AlertPageModel { id: page; objectName: "alertPage"; pane: root.paneModel; alertID: root.alertID }

    Text {
        objectName: "alertGone"
        visible: !page.exists
        anchors.centerIn: parent
        text: "This alert no longer exists."
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Island.ink.secondary
    }

    Item {
        id: content
        objectName: "alertContent"
        visible: page.exists
        x: 28
        y: 12
        width: parent.width - 56
        // All the height the agent dock leaves.
        height: Math.max(0, parent.height - 12 - 24 - (dock.shows ? dock.height + 16 : 0))
        readonly property bool columns: page.exists && page.showsColumns(height)

        Row {
            objectName: "alertColumns"
            visible: content.columns
            anchors.fill: parent
            spacing: 20
            Column {
                id: mainColumn
                width: content.width - sideColumn.width - 20
                height: parent.height
                spacing: 24
                Loader {
                    width: parent.width
                    active: content.columns
                    sourceComponent: heroComponent
                }
                Loader {
                    width: parent.width
                    height: parent.height - y
                    active: content.columns
                    sourceComponent: whatComponent
                }
            }
            Column {
                id: sideColumn
                width: page.sideColumnWidth(content.width)
                height: parent.height
                spacing: 24
                Loader {
                    width: parent.width
                    active: content.columns
                    sourceComponent: detailsComponent
                }
                Loader {
                    width: parent.width
                    height: parent.height - y
                    active: content.columns
                    sourceComponent: activityComponent
                }
            }
        }

        Column {
            objectName: "alertCompact"
            visible: !content.columns
            anchors.fill: parent
            spacing: 16
            Loader {
                width: parent.width
                active: page.exists && !content.columns
                sourceComponent: summaryComponent
            }
            Loader {
                width: parent.width
                height: parent.height - y
                active: page.exists && !content.columns && page.compactShowsWhat(content.height)
                sourceComponent: whatComponent
            }
        }
    }

    // The agent dock of the sessions that work on this alert, when the
    // application has an agent hub; it shows nothing while it has neither a
    // session nor an agent to offer.
    Loader {
        id: dock
        objectName: "agentDockSlot"
        readonly property bool shows: status === Loader.Ready && item !== null && item.visible
        x: 28
        width: parent.width - 56
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        height: shows ? item.implicitHeight : 0
        active: page.exists && root.paneModel !== null && root.paneModel.agentDock.toString() !== ""
        source: active ? root.paneModel.agentDock : ""
        onLoaded: {
            item.subject = Qt.binding(() => root.alertID)
            item.maxTerminalHeight = Qt.binding(() => page.maxTerminalHeight(root.height))
            item.openSession.connect(id => root.paneModel.openAgent(id))
            item.openSetup.connect(() => root.paneModel.openAgentSetup())
        }
    }

    component HeroCell: Column {
        property string title
        property string note
        property string value
        property color tint: Island.ink.primary
        padding: 16
        spacing: 4
        Text { text: parent.title; textFormat: Text.PlainText; font: Island.font.caption; color: Island.ink.secondary }
        Text {
            width: parent.width - 32
            text: parent.value
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: parent.tint
        }
        Text {
            visible: parent.note !== ""
            width: parent.width - 32
            text: parent.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Island.ink.tertiary
        }
    }

    Component {
        id: heroComponent
        Item {
            objectName: "alertHero"
            implicitHeight: heroColumn.implicitHeight
            IslandGroup { anchors.fill: parent }
            Column {
                id: heroColumn
                width: parent.width
                Row {
                    x: 16
                    height: 48
                    spacing: 10
                    StatusCapsule {
                        objectName: "heroStatus"
                        anchors.verticalCenter: parent.verticalCenter
                        tint: Island.tint[page.hero.statusTint]
                        text: page.hero.statusWord
                        showsDot: true
                        large: true
                    }
                    StatusCapsule {
                        visible: page.hero.snooze !== ""
                        anchors.verticalCenter: parent.verticalCenter
                        tint: Island.tint.muted
                        text: page.hero.snooze
                        showsDot: true
                        large: true
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.hero.raised
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Island.ink.secondary
                    }
                }
                IslandDivider { width: parent.width; leading: 0 }
                Row {
                    width: parent.width
                    HeroCell {
                        objectName: "observed"
                        width: (parent.width - 1) / 2
                        title: "Observed"
                        note: page.hero.observedNote
                        value: page.hero.observed
                        tint: page.hero.observedFresh ? Island.tint.fresh : Island.ink.primary
                    }
                    Rectangle { width: 1; height: parent.height; color: Island.fill.separator }
                    HeroCell {
                        width: (parent.width - 1) / 2
                        title: "Expected"
                        note: page.hero.expectedNote
                        value: page.hero.expected
                    }
                }
            }
        }
    }

    Component {
        id: summaryComponent
        Item {
            objectName: "alertSummary"
            implicitHeight: 54
            IslandGroup { anchors.fill: parent }
            Row {
                anchors.fill: parent
                Repeater {
                    model: page.summary
                    Row {
                        required property var modelData
                        required property int index
                        width: parent.width / 5
                        height: 54
                        Column {
                            width: parent.width - (index < 4 ? 1 : 0)
                            anchors.verticalCenter: parent.verticalCenter
                            leftPadding: 14; rightPadding: 14
                            spacing: 3
                            Text { text: modelData.title; textFormat: Text.PlainText; font: Island.font.caption; color: Island.ink.secondary }
                            Loader {
                                sourceComponent: modelData.kind === "capsule" ? capsuleValue
                                               : modelData.kind === "link" ? linkValue : textValue
                                property var entry: modelData
                                property real room: parent.width - 28
                            }
                        }
                        Rectangle {
                            visible: index < 4
                            width: 1; height: 34
                            anchors.verticalCenter: parent.verticalCenter
                            color: Island.fill.separator
                        }
                    }
                }
            }
        }
    }
    Component {
        id: capsuleValue
        StatusCapsule { tint: Island.tint[parent.entry.tint]; text: parent.entry.value; showsDot: true }
    }
    Component {
        id: linkValue
        LinkButton { text: parent.entry.value; onClicked: page.openMonitor() }
    }
    Component {
        id: textValue
        Text {
            width: parent.room
            text: parent.entry.value
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: parent.entry.tint !== "" ? Island.tint[parent.entry.tint] : Island.ink.primary
        }
    }

    Component {
        id: whatComponent
        Item {
            id: what
            Loader {
                anchors.fill: parent
                active: page.showsItems
                sourceComponent: AlertItems { model: page.items }
            }
            IslandSection {
                objectName: "rowsSection"
                visible: !page.showsItems
                width: parent.width
                title: "Rows that fired it"
                subtitle: page.rowsSubtitle
                accessory: Component {
                    Row {
                        spacing: 10
                        Text {
                            objectName: "copied"
                            anchors.verticalCenter: parent.verticalCenter
                            opacity: page.copied ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 200 } }
                            text: page.copiedText
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: Island.ink.secondary
                        }
                        SettingsButton {
                            objectName: "copyCSV"
                            visible: page.keptRows > 0
                            text: "Copy CSV"
                            symbol: "doc.on.doc"
                            size: "small"
                            onClicked: page.copyCSV()
                        }
                    }
                }
                RowsTable {
                    objectName: "rowsTable"
                    visible: page.keptRows > 0
                    width: parent.width
                    height: visible ? Math.max(0, Math.min(what.height - 60, model.contentHeight)) : 0
                    model: page.rows
                    fillsHeight: true
                }
                Text {
                    visible: page.keptRows === 0
                    width: parent.width
                    height: 72
                    text: "No rows were kept for this alert."
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Island.ink.secondary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    Component {
        id: detailsComponent
        IslandSection {
            objectName: "alertDetails"
            Repeater {
                model: page.details
                Column {
                    required property var modelData
                    required property int index
                    width: parent.width
                    IslandDivider { visible: index > 0; width: parent.width; leading: 14 }
                    Item {
                        id: detailRow
                        width: parent.width
                        height: Math.max(36, value.implicitHeight + 18)
                        // The value keeps clear of its label: at least 12 apart,
                        // a long one wraps (or, a link, is cut short) instead.
                        readonly property real valueRoom: width - 14 - detailLabel.implicitWidth - 12 - 14
                                                          - (glyphSymbol.visible ? glyphSymbol.width + value.spacing : 0)
                                                          - (glyphMark.visible ? glyphMark.width + value.spacing : 0)
                        Text {
                            id: detailLabel
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.label
                            textFormat: Text.PlainText
                            font.pointSize: 9.375
                            color: Island.ink.secondary
                        }
                        Row {
                            id: value
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            KitSymbol {
                                id: glyphSymbol
                                visible: modelData.glyph === "snowflake"
                                anchors.verticalCenter: parent.verticalCenter
                                name: "snowflake"
                                size: 11
                                color: Island.ink.secondary
                            }
                            BrandMark {
                                id: glyphMark
                                visible: modelData.glyph !== "" && modelData.glyph !== "snowflake"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 11; height: 11
                                provider: modelData.glyph
                                color: Island.ink.secondary
                            }
                            LinkButton {
                                visible: modelData.link
                                width: Math.max(0, Math.min(implicitWidth, detailRow.valueRoom))
                                text: modelData.value + " \u2197"
                                onClicked: page.openMonitor()
                            }
                            TextEdit {
                                objectName: "detailValue:" + modelData.label
                                visible: !modelData.link
                                width: Math.max(0, Math.min(implicitWidth, detailRow.valueRoom))
                                wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                                readOnly: true
                                selectByMouse: true
                                text: modelData.value
                                textFormat: TextEdit.PlainText
                                font.pointSize: 9.375
                                font.family: modelData.label.startsWith("Table") ? Island.font.mono.family : Island.font.pageSubtitle.family
                                horizontalAlignment: TextEdit.AlignRight
                                color: modelData.secondary ? Island.ink.secondary : Island.ink.primary
                                selectionColor: Island.fill.selected
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: activityComponent
        IslandSection {
            objectName: "alertActivity"
            title: "Activity"
            Row {
                width: parent.width
                padding: 10
                spacing: 8
                SettingsTextField {
                    id: noteField
                    objectName: "noteField"
                    width: parent.width - 20 - 8 - 28
                    placeholder: "Add a note"
                    input.onAccepted: if (page.addNote(noteField.text)) noteField.text = ""
                }
                ToolbarButton {
                    objectName: "addNote"
                    symbol: "arrow.up"
                    help: "Add note (Return)"
                    enabled: page.canAddNote(noteField.text)
                    opacity: enabled ? 1 : 0.4
                    anchors.verticalCenter: noteField.verticalCenter
                    onClicked: if (page.addNote(noteField.text)) noteField.text = ""
                }
            }
            IslandDivider { width: parent.width; leading: 0 }
            Column {
                objectName: "activityLog"
                width: parent.width
                padding: 14
                Repeater {
                    model: page.activity
                    Row {
                        required property var modelData
                        width: parent.width - 28
                        spacing: 10
                        Column {
                            width: 20
                            height: entryText.height
                            Rectangle {
                                width: 20; height: 20; radius: 10
                                readonly property color tint: modelData.tint === "secondary" ? Island.ink.secondary : Island.tint[modelData.tint]
                                color: Qt.rgba(tint.r, tint.g, tint.b, 0.16)
                                KitSymbol {
                                    anchors.centerIn: parent
                                    name: modelData.symbol
                                    size: 9
                                    semibold: true
                                    color: parent.tint
                                }
                            }
                            Item { width: 1; height: 3; visible: !modelData.isLast }
                            Rectangle {
                                visible: !modelData.isLast
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 1
                                height: Math.max(0, parent.height - 26)
                                color: Island.fill.separator
                            }
                        }
                        Column {
                            id: entryText
                            width: parent.width - 30
                            topPadding: 2
                            bottomPadding: modelData.isLast ? 0 : 14
                            spacing: 2
                            TextEdit {
                                width: parent.width
                                readOnly: true
                                selectByMouse: true
                                text: modelData.text
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.Wrap
                                font.pointSize: 9.375
                                color: Island.ink.primary
                                selectionColor: Island.fill.selected
                            }
                            Text {
                                text: modelData.date
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: Island.ink.tertiary
                            }
                        }
                    }
                }
            }
        }
    }
}
