import QtQuick
import Quenlark.Agents
import Quenlark.Settings
import Quenlark.Theme
import Quenlark.Notch

// A cell's hover card: its title, plan and mark (with the "Open" capsule
// when clicking the card opens the cell), a blocked row, then its status
// text or its rows (grouped rows boxed under their group's name), the list
// of its sessions and alert rows with their actions, the link it offers
// and the agents it can be handed to. The view model decides every word,
// tint and offer; a tap on the card that no control takes opens the cell.
Column {
    id: content
    // The view model's `tooltipCard`.
    property var card: ({})
    required property NotchInk ink
    property NotchViewModel island: null
    // The pointer is over the card.
    property bool cardHovered: false
    readonly property real s: 110 / 117
    readonly property font titleFont: Qt.font({ pixelSize: 13.694367, weight: Font.DemiBold })
    readonly property font bodyFont: Qt.font({ pixelSize: 9.480715 })
    spacing: 0

    Row {
        width: parent.width
        spacing: 6.393162
        Column {
            width: parent.width - mark.width - parent.spacing - (affordance.visible ? affordance.width + parent.spacing : 0)
            Text {
                objectName: "tooltipTitle"
                width: parent.width
                text: content.card.title ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Island.palette.textPrimary
                font: content.titleFont
            }
            Text {
                visible: text.length > 0
                width: parent.width
                text: content.card.subtitle ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: content.ink.secondaryInk
                font: content.bodyFont
            }
        }
        OpenAffordance {
            id: affordance
            objectName: "openAffordance"
            visible: content.card.opens === true
            hovered: content.cardHovered
            secondaryInk: content.ink.secondaryInk
            anchors.verticalCenter: parent.verticalCenter
        }
        NotchGlyphItem {
            id: mark
            width: 17.299145
            height: width
            name: content.card.glyph ?? ""
            color: content.card.glyphColor && content.card.glyphColor.valid ? content.card.glyphColor : Island.palette.textPrimary
        }
    }

    // The service is blocked: its summary in the critical tint.
    Row {
        objectName: "blockedRow"
        visible: (content.card.blocked ?? "").length > 0
        topPadding: 7.897436
        width: parent.width
        spacing: 4.136752
        Symbol {
            name: "pause"
            size: content.bodyFont.pixelSize > 0 ? content.bodyFont.pixelSize * 0.9 : 10
            color: Island.palette.critical
        }
        Text {
            width: parent.width - 12
            text: content.card.blocked ?? ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Island.palette.critical
            font: content.bodyFont
        }
    }

    Text {
        objectName: "tooltipStatus"
        visible: text.length > 0
        topPadding: 7.897436
        width: parent.width
        text: content.card.status ?? ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: content.ink.secondaryInk
        font: content.bodyFont
    }

    Repeater {
        model: content.card.groups ?? []
        delegate: Column {
            id: group
            required property var modelData
            required property int index
            width: content.width
            topPadding: index === 0 ? 7.897436 : 10.529915
            spacing: 4.512821
            Text {
                visible: group.modelData.title.length > 0
                leftPadding: 1.504274
                text: group.modelData.title
                textFormat: Text.PlainText
                color: Island.palette.textPrimary
                font: Qt.font({ pixelSize: 9.480715, weight: Font.DemiBold })
            }
            Rectangle {
                width: parent.width
                height: rows.height + 2 * inset
                readonly property real inset: group.modelData.title.length > 0 ? 6.017094 : 0
                color: "transparent"
                radius: 7.521368
                border.width: inset > 0 ? 0.564103 : 0
                border.color: Qt.rgba(1, 1, 1, 0.25)
                Column {
                    id: rows
                    x: parent.inset
                    y: parent.inset
                    width: parent.width - 2 * parent.inset
                    spacing: 7.521368
                    Repeater {
                        model: group.modelData.rows
                        // What the card's height counts, line by line: a
                        // compact row is its label and value; a plain row adds
                        // its bar and its detail line ("3 matching · in 25 s");
                        // a money row adds its amounts before the detail.
                        delegate: Column {
                            id: row
                            required property var modelData
                            readonly property string kind: modelData.kind ?? "plain"
                            readonly property bool barred: kind !== "compact"
                            width: rows.width
                            spacing: 0
                            Item {
                                width: parent.width
                                height: label.implicitHeight
                                Text {
                                    id: label
                                    width: parent.width - value.implicitWidth - 6
                                    text: row.modelData.label
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Island.palette.textPrimary
                                    font: content.bodyFont
                                }
                                Text {
                                    id: value
                                    anchors.right: parent.right
                                    text: row.modelData.value
                                    textFormat: Text.PlainText
                                    color: row.modelData.plainValue ? content.ink.secondaryInk : content.ink.of(row.modelData.tint)
                                    font: content.bodyFont
                                }
                            }
                            Item { visible: row.barred; width: 1; height: 6.317949 }
                            Rectangle {
                                objectName: "rowBar"
                                visible: row.barred
                                width: parent.width
                                height: row.kind === "money" ? 4.512821 : 3.948718
                                radius: height / 2
                                color: Island.palette.barTrack
                                Rectangle {
                                    visible: row.modelData.hasFraction
                                    width: Math.max(parent.height, parent.width * row.modelData.fraction)
                                    height: parent.height
                                    radius: height / 2
                                    color: content.ink.of(row.modelData.tint)
                                }
                            }
                            Item { visible: row.kind === "money"; width: 1; height: 5.264957 }
                            Text {
                                objectName: "rowAmounts"
                                visible: row.kind === "money"
                                width: parent.width
                                text: row.modelData.amounts ?? ""
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Island.palette.textPrimary
                                font: content.bodyFont
                            }
                            Item { visible: row.barred; width: 1; height: row.kind === "money" ? 1.504274 : 6.694017 }
                            Text {
                                objectName: "rowDetail"
                                visible: row.barred
                                width: parent.width
                                text: row.modelData.detail ?? ""
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: content.ink.secondaryInk
                                font: content.bodyFont
                            }
                        }
                    }
                }
            }
        }
    }

    // One local model: its name (two lines at most, cut in the middle),
    // then its rows of label and value.
    Column {
        objectName: "modelSection"
        visible: content.card.modelRows !== undefined
        width: parent.width
        Text {
            topPadding: 7.897436
            width: parent.width
            text: content.card.modelName ?? ""
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideMiddle
            color: Island.palette.textPrimary
            font: content.bodyFont
        }
        Column {
            topPadding: 7.521368
            width: parent.width
            spacing: 3.760684
            Repeater {
                model: content.card.modelRows ?? []
                delegate: UsageSplitRow {
                    required property var modelData
                    width: parent.width
                    label: modelData.label
                    value: modelData.value
                    valueColor: modelData.tint.length > 0 ? content.ink.of(modelData.tint) : content.ink.secondaryInk
                    font: content.bodyFont
                }
            }
        }
    }

    // An agent account's unused resets.
    Column {
        objectName: "resetCreditsSection"
        visible: content.card.resetCredits !== undefined
        width: parent.width
        Item { width: 1; height: 7.521368 }
        Rectangle { width: parent.width; height: 0.940171; color: Island.palette.ringTrack }
        Text {
            topPadding: 7.521368
            text: qsTr("Unused resets")
            textFormat: Text.PlainText
            color: Island.palette.textPrimary
            font: Qt.font({ pixelSize: 9.480715, weight: Font.DemiBold })
        }
        Text {
            topPadding: 4.512821
            width: parent.width
            text: content.card.resetCredits ? content.card.resetCredits.count : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Island.palette.textPrimary
            font: content.bodyFont
        }
        Text {
            // The line keeps its room when there is no expiry.
            topPadding: 4.512821
            width: parent.width
            opacity: text.length > 0 ? 1 : 0
            text: content.card.resetCredits ? content.card.resetCredits.expiry : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: content.ink.secondaryInk
            font: content.bodyFont
        }
    }

    // An agent account's token figures, today, the last 30 days and a bar
    // per day.
    Column {
        objectName: "tokenUsageSection"
        visible: content.card.tokenUsage !== undefined
        width: parent.width
        readonly property var usage: content.card.tokenUsage ?? ({ metrics: [], bars: [] })
        Item { width: 1; height: 7.521368 }
        Rectangle { width: parent.width; height: 0.940171; color: Island.palette.ringTrack }
        Column {
            topPadding: 5.264957
            bottomPadding: 5.264957
            width: parent.width
            spacing: 3.008547
            Repeater {
                model: parent.parent.usage.metrics
                delegate: UsageSplitRow {
                    required property var modelData
                    width: parent.width
                    height: 15.042735
                    label: modelData.label
                    value: modelData.value
                    valueColor: content.ink.secondaryInk
                    font: content.bodyFont
                }
            }
        }
        Rectangle { width: parent.width; height: 0.940171; color: Island.palette.ringTrack }
        Item { width: 1; height: 7.521368 }
        UsageSplitRow {
            width: parent.width
            label: qsTr("Today")
            value: parent.usage.today ?? ""
            valueColor: content.ink.secondaryInk
            font: content.bodyFont
        }
        Item { width: 1; height: 4.512821 }
        UsageSplitRow {
            width: parent.width
            label: qsTr("30-day tokens")
            value: parent.usage.thirtyDays ?? ""
            valueColor: content.ink.secondaryInk
            font: content.bodyFont
        }
        Item { width: 1; height: 5.641026 }
        Item {
            objectName: "dailyUsageChart"
            width: parent.width
            height: 43.247863
            readonly property var bars: parent.usage.bars
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 0.940171
                color: Island.palette.ringTrack
            }
            Row {
                anchors.bottom: parent.bottom
                width: parent.width
                spacing: 1.504274
                Repeater {
                    model: parent.parent.bars
                    delegate: Rectangle {
                        required property var modelData
                        anchors.bottom: parent.bottom
                        width: (parent.width - 29 * parent.spacing) / 30
                        height: 43.247863 * modelData
                        radius: Math.min(1.128205, width / 2)
                        color: content.ink.secondaryInk
                    }
                }
            }
        }
    }

    // An API account's usage over its period: the zone its days are counted
    // in, four totals, the pricing phase and its next change, and a bar per
    // day of tokens and of cost (the newest day in the primary ink).
    Column {
        id: usageDetailSection
        objectName: "usageDetailSection"
        visible: content.card.usageDetail !== undefined
        width: parent.width
        readonly property var detail: content.card.usageDetail ?? ({ metrics: [], tokenBars: [], costBars: [] })
        readonly property real gap: 7.521368
        Item { width: 1; height: usageDetailSection.gap }
        Rectangle { width: parent.width; height: 0.940171; color: Island.palette.ringTrack }
        Item { width: 1; height: usageDetailSection.gap }
        UsageSplitRow {
            width: parent.width
            label: qsTr("Usage details")
            value: usageDetailSection.detail.zone ?? ""
            valueColor: content.ink.secondaryInk
            font: content.bodyFont
        }
        Item { width: 1; height: usageDetailSection.gap }
        Row {
            objectName: "usageDetailTotals"
            width: parent.width
            spacing: usageDetailSection.gap
            Repeater {
                model: usageDetailSection.detail.metrics
                delegate: Column {
                    required property var modelData
                    width: (usageDetailSection.width - 3 * usageDetailSection.gap) / 4
                    spacing: 1.504274
                    Text {
                        width: parent.width
                        text: modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: content.ink.secondaryInk
                        font: content.bodyFont
                    }
                    Text {
                        width: parent.width
                        text: modelData.value
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Island.palette.textPrimary
                        font: content.bodyFont
                    }
                }
            }
        }
        Column {
            objectName: "usageDetailPricing"
            visible: usageDetailSection.detail.pricing !== undefined
            width: parent.width
            readonly property var pricing: usageDetailSection.detail.pricing ?? ({})
            Item { width: 1; height: usageDetailSection.gap }
            Rectangle { width: parent.width; height: 0.940171; color: Island.palette.ringTrack }
            Item { width: 1; height: usageDetailSection.gap }
            UsageSplitRow {
                width: parent.width
                label: qsTr("Pricing")
                value: parent.pricing.text ?? ""
                valueColor: (parent.pricing.tint ?? "").length > 0 ? content.ink.of(parent.pricing.tint) : content.ink.secondaryInk
                font: content.bodyFont
            }
            Item { width: 1; height: 1.504274 }
            UsageSplitRow {
                width: parent.width
                label: parent.pricing.nextLabel ?? ""
                value: parent.pricing.nextTime ?? ""
                valueColor: content.ink.secondaryInk
                font: content.bodyFont
            }
        }
        Item { width: 1; height: usageDetailSection.gap }
        Rectangle { width: parent.width; height: 0.940171; color: Island.palette.ringTrack }
        Repeater {
            model: [
                { name: "dailyTokensChart", title: qsTr("Daily tokens"), bars: usageDetailSection.detail.tokenBars,
                  peak: usageDetailSection.detail.tokenPeak ?? "", above: usageDetailSection.gap },
                { name: "dailyCostChart", title: qsTr("Daily cost"), bars: usageDetailSection.detail.costBars,
                  peak: usageDetailSection.detail.costPeak ?? "", above: 6.769231 }
            ]
            delegate: Column {
                required property var modelData
                objectName: modelData.name
                width: usageDetailSection.width
                topPadding: modelData.above
                UsageSplitRow {
                    width: parent.width
                    label: modelData.title
                    value: modelData.peak
                    valueColor: content.ink.secondaryInk
                    font: content.bodyFont
                }
                Item { width: 1; height: 4.512821 }
                Item {
                    width: parent.width
                    height: 36.102564
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 0.940171
                        color: Island.palette.ringTrack
                    }
                    Row {
                        anchors.bottom: parent.bottom
                        spacing: 1.880342
                        Repeater {
                            id: bars
                            model: modelData.bars
                            delegate: Rectangle {
                                required property var modelData
                                required property int index
                                anchors.bottom: parent.bottom
                                width: usageDetailSection.detail.barWidth ?? 1
                                height: modelData
                                radius: Math.min(1.504274, width / 2)
                                color: index === bars.count - 1 ? Island.palette.textPrimary : content.ink.secondaryInk
                            }
                        }
                    }
                }
            }
        }
    }

    TooltipSessionList {
        objectName: "sessionList"
        visible: content.card.sessions !== undefined
        width: parent.width
        rows: content.card.sessions ?? []
        more: content.card.more ?? ""
        ink: content.ink
        island: content.island
    }

    // The cell's link: a wide capsule.
    Item {
        objectName: "cardAction"
        visible: (content.card.action ?? "").length > 0
        width: parent.width
        height: visible ? 7.521368 + 21.059829 : 0
        Rectangle {
            y: 7.521368
            width: parent.width
            height: 21.059829
            radius: height / 2
            color: Qt.rgba(Island.palette.watch.r, Island.palette.watch.g, Island.palette.watch.b, actionHover.hovered ? 0.34 : 0.22)
            Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutQuad } }
            Row {
                anchors.centerIn: parent
                spacing: 3.760684
                Text {
                    width: Math.min(implicitWidth, content.width - 40)
                    text: content.card.action ?? ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Island.palette.textPrimary
                    font: content.bodyFont
                }
                KitSymbol { name: "arrow.up.right"; size: 10; semibold: true; color: Island.palette.textPrimary; opacity: 0.7 }
            }
            HoverHandler { id: actionHover }
            MouseArea { anchors.fill: parent; onClicked: if (content.island) content.island.followCardLink() }
        }
    }

    // The agents that can take the cell's monitor, each a button.
    AgentLaunchBar {
        objectName: "launchBar"
        width: parent.width
        agents: content.card.agents ?? []
        onAsk: function(kind) { if (content.island) content.island.askAgent(kind) }
    }
}
