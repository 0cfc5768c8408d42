import QtQuick
import QtTest
import Quenlark.Settings
import Quenlark.Theme

Item {
    id: root
    width: 700
    height: 600

    FormFooter { id: footer; width: 500; SettingsButton { text: "Save"; kind: "prominent" } }
    TestButton { id: testButton; y: 60; text: "Test" }
    IconButton { id: icon; y: 100; symbol: "plus"; help: "Add" }
    ScopeBar {
        id: scope
        y: 140
        options: [{ id: "open", title: "Open", count: 0 }, { id: "done", title: "Done", count: 3 }]
        selection: "open"
    }
    FlowLayout {
        id: flow
        y: 180
        width: 120
        spacing: 4
        lineSpacing: 4
        Rectangle { implicitWidth: 50; implicitHeight: 20 }
        Rectangle { implicitWidth: 60; implicitHeight: 24 }
        Rectangle { implicitWidth: 200; implicitHeight: 10 }
    }
    CodeEditor { id: code; y: 260; width: 400; height: 120; placeholder: "select 1" }
    ToggleChip { id: chip; y: 400; text: "Triggered" }
    SwitchRow { id: switchRow; y: 440; width: 300; title: "Play a sound"; detail: "When it fires" }
    Item {
        id: helped
        x: 400; y: 20; width: 40; height: 20
        ToolTipText { id: tip; text: "Adds a connector" }
    }
    SetChips {
        id: chips
        x: 400; y: 60; width: 280
        values: ["dependabot", "code-scanning", "secret_scanning"]
        selection: ["code-scanning"]
        keepsOne: true
        onEdited: (next) => selection = next
    }
    // The kit's one menu, as an action menu below a button at the window's
    // right edge and as a context menu with a sub-menu.
    Item {
        id: menuAnchor
        x: root.width - 40; y: 100; width: 30; height: 20
        KitMenu {
            id: actionMenu
            property var picked: []
            entries: [
                { id: "pause", text: "Pause", symbol: "pause.fill" },
                { id: "always", text: "Always", checked: true },
                { id: "never", text: "Never", enabled: false },
                { separator: true },
                { id: "delete", text: "Delete\u2026", symbol: "trash", destructive: true }
            ]
            onTriggered: (id) => picked.push(id)
        }
    }
    KitMenu {
        id: contextMenu
        KitMenuItem { objectName: "contextOpen"; text: "Open" }
        KitMenu { id: subMenu; title: "In the island"; KitMenuItem { text: "Always" } }
    }
    DeleteConfirmation {
        id: confirm
        consequence: "Its monitors stop."
        property var deleted: []
        property int dismissals: 0
        onDeleteConfirmed: (item) => deleted.push(item)
        onDismissed: dismissals += 1
    }

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    TestCase {
        name: "Pieces"
        when: windowShown

        function test_footerMessageAndErrorIcon() {
            compare(find(footer, "message").visible, false)
            footer.message = "Saved."
            compare(find(footer, "message").visible, true)
            compare(find(footer, "icon").name, "checkmark.circle.fill")
            footer.isError = true
            compare(find(footer, "icon").name, "exclamationmark.triangle.fill")
            footer.message = ""
            compare(find(footer, "message").visible, false)
        }

        function test_testButtonSpinner() {
            compare(find(testButton, "spinner").visible, false)
            compare(testButton.symbol, "play.fill")
            testButton.testing = true
            compare(find(testButton, "spinner").visible, true)
            compare(testButton.symbol, "")
            compare(testButton.text, "Test")
            verify(testButton.enabled)
            // Drawn in the label's own colour (light on the dark kit), not a
            // fixed dark spinner that vanishes on the settings surface.
            const spinner = find(testButton, "spinner")
            let label = null
            const look = (item) => {
                if (item.text === "Test" && item.color !== undefined && item !== testButton)
                    label = item
                for (let i = 0; i < item.children.length; ++i)
                    look(item.children[i])
            }
            look(testButton)
            verify(label !== null)
            compare(String(spinner.ink), String(label.color))
            verify(spinner.ink.hslLightness > 0.6, "spinner lightness " + spinner.ink.hslLightness)
            // A running test reads at full strength even while the button is disabled.
            testButton.enabled = false
            compare(testButton.opacity, 1)
            testButton.testing = false
            compare(testButton.opacity, 0.4)
            testButton.enabled = true
            compare(spinner.visible, false)
        }

        function test_disabledButtonNeverHovers() {
            icon.enabled = false
            mouseMove(icon, 12, 12)
            compare(icon.hoverFlag, false)
            compare(icon.opacity, 0.4)
            icon.enabled = true
            mouseMove(root, 600, 590)
            mouseMove(icon, 12, 12)
            tryCompare(icon, "hoverFlag", true)
        }

        function test_scopeBarSelects() {
            mouseClick(scope, scope.width - 20, 14)
            compare(scope.selection, "done")
        }

        function test_flowLayoutWraps() {
            tryCompare(flow.children[2], "y", 28)
            compare(flow.children[0].y, 2)
            compare(flow.children[1].x, 54)
            compare(flow.implicitHeight, 38)
        }

        function test_codeEditorNumbersLines() {
            tryCompare(code.ruler, "shownCount", 1)
            code.text = "one\ntwo\n"
            code.ruler.update()
            tryCompare(code.ruler, "shownCount", 3)
        }

        // A long text typed into: the lines below an edit move by what it
        // added, a click lands on the line under it, undo puts all back.
        function test_codeEditorEditsALongText() {
            verify(code.textLayout.installed)
            var lines = []
            for (var i = 1; i <= 3000; ++i)
                lines.push("select " + i + " from t")
            var original = lines.join("\n")
            code.text = original
            var top = code.editor.positionToRectangle(0).y
            var line = code.editor.positionToRectangle(0).height
            verify(line > 0)
            var lastStart = original.length - "select 3000 from t".length
            compare(code.editor.positionToRectangle(lastStart).y - top, 2999 * line)
            code.editor.forceActiveFocus()
            code.editor.cursorPosition = 0
            keyClick(Qt.Key_X)
            keyClick(Qt.Key_Return)
            compare(code.text.substring(0, 10), "x\nselect 1")
            compare(code.editor.positionToRectangle(lastStart + 2).y - top, 3000 * line)
            // A line long enough to wrap takes more than one line's height.
            code.editor.insert(0, "where ".repeat(40))
            var wrapped = code.editor.positionToRectangle(lastStart + 2 + 240).y - top
            verify(wrapped > 3000 * line)
            var at = code.editor.positionAt(0, code.editor.positionToRectangle(lastStart + 2 + 240).y + line / 2)
            compare(code.text.substring(at, at + 11), "select 3000")
            while (code.editor.canUndo)
                code.editor.undo()
            compare(code.text, original)
            compare(code.editor.positionToRectangle(lastStart).y - top, 2999 * line)
            code.text = ""
        }

        function test_deleteConfirmation() {
            confirm.name = "Work"
            confirm.item = "github/work"
            compare(confirm.title, "Delete \u201CWork\u201D?")
            confirm.open()
            tryCompare(confirm, "opened", true)
            mouseClick(find(confirm.contentItem, "cancel"))
            tryCompare(confirm, "visible", false)
            compare(confirm.deleted.length, 0)
            compare(confirm.dismissals, 1)
            confirm.open()
            tryCompare(confirm, "opened", true)
            mouseClick(find(confirm.contentItem, "delete"))
            tryCompare(confirm, "visible", false)
            compare(confirm.deleted, ["github/work"])
        }

        function test_toolTipWaitsTheThemesDelayInItsFace() {
            tip.shown = true
            verify(!tip.visible)
            wait(Island.tooltip.delay / 2)
            verify(!tip.visible)
            tryCompare(tip, "visible", true, Island.tooltip.delay * 4)
            compare(tip.color, Island.tooltip.fill)
            compare(tip.radius, Island.tooltip.radius)
            // Below its control, centred.
            compare(tip.y, helped.height + Island.tooltip.gap)
            compare(tip.x, (helped.width - tip.width) / 2)
            // Gone as soon as the pointer leaves, and waits again next time.
            tip.shown = false
            verify(!tip.visible)
            tip.shown = true
            verify(!tip.visible)
            tip.shown = false
        }

        function test_setChipsTitleWordsAndKeepOne() {
            compare(find(chips, "chip:secret_scanning").text, "Secret scanning")
            compare(find(chips, "chip:code-scanning").text, "Code scanning")
            // The last one chosen cannot be turned off.
            verify(!find(chips, "chip:code-scanning").enabled)
            mouseClick(find(chips, "chip:dependabot"))
            compare(chips.selection, ["code-scanning", "dependabot"])
            verify(find(chips, "chip:code-scanning").enabled)
            mouseClick(find(chips, "chip:code-scanning"))
            compare(chips.selection, ["dependabot"])
        }

        function test_kitMenuActsInOneLookInsideTheWindow() {
            actionMenu.openBelow(menuAnchor)
            tryCompare(actionMenu, "opened", true)
            compare(actionMenu.count, 5)
            const pause = actionMenu.itemAt(0)
            compare(pause.objectName, "menuItem:pause")
            compare(pause.symbol, "pause.fill")
            // Inside the window, below its anchor.
            const topLeft = pause.mapToItem(root, 0, 0)
            verify(topLeft.x >= 0)
            verify(topLeft.x + pause.width <= root.width)
            verify(topLeft.y >= menuAnchor.y + menuAnchor.height)
            verify(actionMenu.itemAt(1).checked)
            verify(!actionMenu.itemAt(2).enabled)
            verify(!actionMenu.itemAt(3).text)
            const remove = actionMenu.itemAt(4)
            verify(remove.destructive)
            compare(String(find(remove, "menuItemText").color), String(Island.tint.error))
            // The panel is the kit's dark one, not Qt's white popup.
            verify(actionMenu.background.color.hslLightness < 0.25)
            waitForRendering(pause)
            mouseClick(pause)
            compare(actionMenu.picked, ["pause"])
            tryCompare(actionMenu, "visible", false)
            // New entries make new rows.
            actionMenu.entries = [{ id: "resume", text: "Resume" }]
            compare(actionMenu.count, 1)
            compare(actionMenu.itemAt(0).objectName, "menuItem:resume")

            // The context menu's rows wear the same look; a sub-menu's row
            // ends in a chevron.
            contextMenu.popup(root, 20, 20)
            tryCompare(contextMenu, "opened", true)
            compare(contextMenu.itemAt(0).implicitHeight, pause.implicitHeight)
            verify(Qt.colorEqual(contextMenu.background.color, actionMenu.background.color))
            const subRow = contextMenu.itemAt(1)
            compare(subRow.subMenu, subMenu)
            verify(subRow.arrow.visible)
            verify(!contextMenu.itemAt(0).arrow.visible)
            contextMenu.close()
        }

        function test_chipAndSwitchToggle() {
            mouseClick(chip)
            compare(chip.checked, true)
            mouseClick(switchRow, 10, 5)
            compare(switchRow.isOn, false)
            mouseClick(find(switchRow, "switch"))
            compare(switchRow.isOn, true)
        }
    }
}
