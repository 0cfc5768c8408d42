import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// When the monitor checks: repeating, at set times (or cron), or once; the
// Active switch; and the summary, where a schedule that cannot be built is
// reported.
SettingsCard {
    id: root
    required property MonitorEditorModel model
    objectName: "scheduleSection"
    title: "Schedule"
    subtitle: "When it checks, on this computer's clock."

    SwitchRow {
        objectName: "activeRow"
        width: parent.width
        title: "Active"
        detail: root.model.schedule.activeDetail
        isOn: root.model.schedule.active
        toggle.onToggled: root.model.schedule.active = toggle.checked
    }
    IslandDivider { width: parent.width }
    ScopeBar {
        objectName: "modeBar"
        options: root.model.schedule.modeOptions
        selection: root.model.schedule.scheduleMode
        onSelected: (id) => root.model.schedule.scheduleMode = id
    }
    // Repeats.
    Column {
        visible: root.model.schedule.scheduleMode === "repeating"
        width: parent.width
        spacing: 12
        LabeledField {
            label: "Every"
            width: parent.width
            Row {
                spacing: 6
                SettingsNumberField {
                    objectName: "everyField"
                    width: 64
                    placeholder: "15"
                    value: root.model.schedule.every
                    onEdited: (value) => root.model.schedule.every = value
                }
                FieldMenu {
                    objectName: "unitMenu"
                    width: 120
                    options: root.model.schedule.unitOptions
                    selection: root.model.schedule.unit
                    onPicked: (value) => root.model.schedule.unit = value
                }
            }
        }
        ToggleChip {
            objectName: "limitedChip"
            text: "Only on some days and hours"
            checked: root.model.schedule.limited
            onToggled: root.model.schedule.limited = checked
        }
        Row {
            visible: root.model.schedule.limited
            spacing: 12
            DayPicker { model: root.model; anchors.verticalCenter: parent.verticalCenter }
            Text { text: "from"; font.pixelSize: 12; color: Island.ink.secondary; anchors.verticalCenter: parent.verticalCenter }
            TimeField { objectName: "windowStart"; time: root.model.schedule.windowStart; onCommitted: (text) => root.model.schedule.setWindowStart(text) }
            Text { text: "to"; font.pixelSize: 12; color: Island.ink.secondary; anchors.verticalCenter: parent.verticalCenter }
            TimeField { objectName: "windowEnd"; time: root.model.schedule.windowEnd; onCommitted: (text) => root.model.schedule.setWindowEnd(text) }
        }
    }
    // At set times.
    Column {
        visible: root.model.schedule.scheduleMode === "times"
        width: parent.width
        spacing: 12
        LabeledField {
            visible: !root.model.schedule.usesCron
            label: "On"
            hint: root.model.schedule.days.length === 0 ? "Every day. Pick days to limit it." : ""
            width: parent.width
            DayPicker { model: root.model }
        }
        LabeledField {
            visible: !root.model.schedule.usesCron
            label: "At"
            width: parent.width
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: root.model.schedule.times
                    Row {
                        required property string modelData
                        required property int index
                        spacing: 2
                        TimeField { objectName: "time_" + index; time: modelData; onCommitted: (text) => root.model.schedule.setTime(index, text) }
                        IconButton {
                            symbol: "xmark"
                            help: "Remove this time"
                            anchors.verticalCenter: parent.verticalCenter
                            onClicked: root.model.schedule.removeTime(index)
                        }
                    }
                }
                SettingsButton {
                    objectName: "addTime"
                    text: "Add Time"
                    symbol: "plus"
                    size: "small"
                    onClicked: root.model.schedule.addTime()
                }
            }
        }
        LabeledField {
            visible: root.model.schedule.usesCron
            label: "Cron"
            hint: "Minute, hour, day of the month, month, day of the week, in this computer's time. Several with ; between them."
            width: parent.width
            EditorTextField {
                objectName: "cronField"
                width: parent.width
                monospaced: true
                placeholder: "0 9 * * wed"
                value: root.model.schedule.cron
                onEdited: (text) => root.model.schedule.cron = text
            }
        }
        Row {
            objectName: "cronToggle"
            spacing: 6
            KitSymbol {
                name: "chevron.right"; size: 9; semibold: true; color: Island.ink.secondary
                rotation: root.model.schedule.usesCron ? 90 : 0
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: root.model.schedule.cronToggleText
                textFormat: Text.PlainText
                font.pointSize: 8.625
                font.weight: Font.Medium
                color: Island.ink.secondary
            }
            TapHandler { onTapped: root.model.schedule.toggleCron() }
        }
    }
    // Once.
    LabeledField {
        visible: root.model.schedule.scheduleMode === "once"
        label: "On"
        width: parent.width
        Row {
            spacing: 8
            EditorTextField {
                objectName: "onceDate"
                width: 120
                monospaced: true
                placeholder: "2026-12-31"
                value: root.model.schedule.onceDate
                input.onEditingFinished: root.model.schedule.setOnceDate(input.text)
            }
            Text { text: "at"; font.pixelSize: 12; color: Island.ink.secondary; anchors.verticalCenter: parent.verticalCenter }
            TimeField { objectName: "onceTime"; time: root.model.schedule.onceTime; onCommitted: (text) => root.model.schedule.setOnceTime(text) }
        }
    }
    IslandDivider { x: -16; width: parent.width + 32 }
    // The summary.
    Row {
        objectName: "summaryProblem"
        visible: root.model.schedule.summaryProblem !== ""
        width: parent.width
        spacing: 6
        KitSymbol { name: "exclamationmark.circle.fill"; size: 11; color: Island.tint.warning; y: 1 }
        Text {
            width: parent.width - 20
            text: root.model.schedule.summaryProblem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Island.tint.warning
        }
    }
    Column {
        visible: root.model.schedule.summaryProblem === ""
        width: parent.width
        spacing: 4
        Text {
            objectName: "summaryDescription"
            width: parent.width
            text: root.model.schedule.summaryDescription
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: root.model.schedule.active ? Island.ink.primary : Island.ink.secondary
        }
        Text {
            objectName: "summaryNext"
            text: root.model.schedule.summaryNext
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Island.ink.secondary
        }
    }
    Timer { interval: 30000; repeat: true; running: root.visible; onTriggered: root.model.schedule.refreshSummary() }
}
