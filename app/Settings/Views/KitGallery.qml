import QtQuick
import QtQuick.Window
import Quenlark.Settings
import Quenlark.Theme

// Every control of the kit on one page, for screenshots.
Window {
    width: 1100
    height: 860
    color: Island.fill.window
    Flow {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 24
        flow: Flow.TopToBottom
        Column {
            spacing: 12
            width: 320
            Row {
                spacing: 8
                SettingsButton { text: "Cancel" }
                SettingsButton { text: "Save"; kind: "prominent" }
                SettingsButton { text: "Delete"; destructive: true }
                SettingsButton { text: "Off"; enabled: false }
            }
            Row {
                spacing: 8
                SettingsButton { text: "Small"; size: "small" }
                SettingsButton { text: "Large"; size: "large" }
                IconButton { symbol: "plus"; help: "Add" }
                ToolbarButton { symbol: "plus" }
                LinkButton { text: "Learn more" }
            }
            Row {
                spacing: 8
                SymbolTile { symbol: "bell.fill"; color: Island.tint.red; size: 28 }
                StatusCapsule { tint: Island.tint.ok; text: "Healthy"; showsDot: true }
                StatusCapsule { tint: Island.tint.error; text: "Failing"; large: true }
            }
            ScopeBar {
                options: [{ id: "new", title: "New", count: 4, dot: Island.tint.red }, { id: "ack", title: "Acknowledged", count: 12 }, { id: "all", title: "All", count: 16 }]
                selection: "new"
                showsCounts: true
            }
            SearchField { width: 240; text: "deploy" }
            IslandSection {
                width: 320
                title: "Notifications"
                subtitle: "How an alert reaches you."
                IslandRow { width: 320; title: "Sound"; subtitle: "Glass"; tappable: true }
                IslandDivider { width: 320 }
                IslandRow { width: 320; title: "Release notes"; tappable: true; destination: "outside" }
            }
            MetricTile { width: 200; label: "Checks today"; value: "1,204"; detail: "3 failed"; tint: Island.tint.ok }
        }
        Column {
            spacing: 12
            width: 340
            SettingsCard {
                width: 340
                title: "Connection"
                subtitle: "Where it is, and what signs in to it."
                LabeledField {
                    width: 308
                    label: "Repository"
                    hint: "The owner and name.\n- octo/hello\n- acme/api"
                    link: "https://github.com/settings/tokens"
                    SettingsTextField { width: 308; placeholder: "owner/repo"; monospaced: true }
                }
                LabeledField {
                    width: 308
                    label: "Token"
                    hint: "The token has expired."
                    hintIsProblem: true
                    SettingsSecureField { width: 308; placeholder: "ghp_…"; text: "secret" }
                }
                LabeledField {
                    width: 308
                    label: "Interval (seconds)"
                    SettingsNumberField { width: 120; value: 300 }
                }
            }
            FieldMenu {
                width: 240
                options: [{ value: "new", label: "New rows" }, { value: "count", label: "Row count" }]
                selection: "new"
            }
            TokenField {
                width: 340
                placeholder: "Add labels"
                tokens: ["bug", "p1", "backend"]
                choices: [{ id: "bug", title: "Bug", detail: "" }]
            }
            Row {
                spacing: 6
                ToggleChip { text: "Triggered"; checked: true }
                ToggleChip { text: "Resolved" }
                ToggleChip { text: "Muted"; enabled: false }
            }
            SwitchRow { width: 340; title: "Play a sound"; detail: "When this monitor fires."; isOn: true }
        }
        Column {
            spacing: 12
            width: 340
            CodeEditor {
                width: 340
                height: 150
                text: "select id, title\nfrom issues\nwhere state = 'open'\n  and created_at > now() - interval '1 day'\n"
            }
            CodeEditor { width: 340; height: 70; placeholder: "select 1" }
            CodeBlock { width: 340; text: "state:open label:bug\nassignee:me" }
            FailureWell { width: 340; message: "The server refused the token: 401 Unauthorized. Check that it has the repo scope." }
            Row {
                spacing: 8
                TestButton { text: "Test" }
                TestButton { text: "Testing"; testing: true }
            }
            EmptyStateView {
                width: 340
                symbol: "bell.fill"
                tint: Island.tint.red
                title: "No alerts"
                message: "When a monitor finds something new, it shows up here."
                SettingsButton { text: "New Monitor" }
            }
            FormFooter {
                width: 340
                message: "The query needs a table."
                isError: true
                SettingsButton { text: "Save"; kind: "prominent" }
            }
        }
    }
}
