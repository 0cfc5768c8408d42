import QtQuick
import QtTest
import Quenlark.Settings

Item {
    id: root
    width: 600
    height: 500

    SettingsNumberField { id: number; width: 120 }
    TokenField { id: tokens; y: 40; width: 300; placeholder: "Add labels" }
    SearchField { id: search; y: 120; width: 200 }
    SettingsSecureField { id: secure; y: 160; width: 200; placeholder: "Token" }
    LabeledField {
        id: labeled
        y: 200
        width: 300
        label: "Repository"
        SettingsTextField { width: 300 }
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
        name: "Fields"
        when: windowShown

        function test_numberFieldKeepsDigits() {
            number.value = 42
            number.model.appear()
            compare(number.input.text, "42")
            number.input.forceActiveFocus()
            number.input.cursorPosition = 1
            keyClick(Qt.Key_A)
            compare(number.input.text, "42")
            compare(number.value, 42)
            number.input.selectAll()
            keyClick(Qt.Key_Backspace)
            compare(number.input.text, "")
            compare(number.value, 42)
            keyClick(Qt.Key_7)
            compare(number.value, 7)
        }

        function test_tokenFieldCommitsOnSeparatorsAndBackspace() {
            tokens.input.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Comma)
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_Space)
            compare(tokens.tokens, ["a", "b"])
            keyClick(Qt.Key_C)
            keyClick(Qt.Key_Return)
            compare(tokens.tokens, ["a", "b", "c"])
            compare(tokens.model.prompt, "")
            keyClick(Qt.Key_Backspace)
            compare(tokens.tokens, ["a", "b"])
            // Leaving the field commits what was typed.
            keyClick(Qt.Key_D)
            search.input.forceActiveFocus()
            compare(tokens.tokens, ["a", "b", "d"])
            tryCompare(find(tokens, "flow"), "implicitHeight", 20)
        }

        function test_searchFieldClearButton() {
            const clear = find(search, "clear")
            compare(clear.visible, false)
            search.input.forceActiveFocus()
            keyClick(Qt.Key_X)
            tryCompare(clear, "opacity", 1)
            mouseClick(clear)
            compare(search.text, "")
            tryCompare(clear, "visible", false)
            verify(search.input.activeFocus)
        }

        function test_secureFieldRevealKeepsText() {
            secure.text = "s3cret"
            const reveal = find(secure, "reveal")
            compare(reveal.help, "Show")
            compare(secure.input.echoMode, TextInput.Password)
            mouseClick(reveal)
            compare(reveal.help, "Hide")
            compare(secure.input.echoMode, TextInput.Normal)
            compare(secure.text, "s3cret")
        }

        function test_labeledFieldHintAndLink() {
            compare(find(labeled, "hint").visible, false)
            labeled.hint = "Pick one.\n\n- first\n- second"
            labeled.hintIsProblem = true
            compare(find(labeled, "hint").visible, true)
            compare(find(labeled, "link").visible, false)
            labeled.link = "mailto:someone@example.com"
            compare(find(labeled, "link").visible, false)
            labeled.link = "https://github.com/settings/tokens"
            compare(labeled.linkTitle, "Open github.com")
            compare(find(labeled, "link").visible, true)
        }
    }
}
