import QtQuick
import QtTest

TestCase {
    name: "TextForms"
    when: windowShown

    TextEdit {
        id: editor
        textFormat: TextEdit.RichText
        // As in the program, whose QML lies in the resources: images resolve there.
        baseUrl: "qrc:/qml/"
    }

    function init() {
        editor.text = ""
    }

    // Pasted plain text goes in as the editor would show it typed, markup and all.
    function test_pastedPlainTextIsShownAsTyped_data() {
        return [
            { tag: "script", text: "<script>alert(1)</script>" },
            { tag: "image", text: "<img src=\"https://evil.example/t.png\">" },
            { tag: "javascript link", text: "<a href=\"javascript:alert(1)\">x</a>" },
            { tag: "unbalanced", text: "<b><i>bold <u" },
            { tag: "entities", text: "a &amp; b < c" },
        ]
    }
    function test_pastedPlainTextIsShownAsTyped(data) {
        editor.text = QMLHelpers.toWhitespacePreservingFormat(QMLHelpers.escapeRichText(data.text))
        compare(editor.getText(0, editor.length), data.text)
        verify(editor.getFormattedText(0, editor.length).indexOf("<img") < 0)
        verify(editor.getFormattedText(0, editor.length).indexOf("<a ") < 0)
    }

    // The program's own clipboard text reaches the editor as text, not as markup.
    function test_internalClipboardTextIsInert() {
        QMLHelpers.setClipboardText(QMLHelpers.toWhitespacePreservingFormat(
                                        QMLHelpers.escapeRichText("<img src=x> & <b>")))
        var pasted = QMLHelpers.identifyClipboardMime()
        compare(pasted.category, 2) // InternalRichText
        editor.text = QMLHelpers.unwrapComSdkMessage(pasted.getInternalRichText(), 16)
        compare(editor.getText(0, editor.length), "<img src=x> & <b>")
    }

    function test_emojiRoundTripThroughTheEditor() {
        var thumbs = "\uD83D\uDC4D\uD83C\uDFFB"
        editor.text = QMLHelpers.unwrapComSdkMessage("a " + thumbs, 16)
        compare(QMLHelpers.richTextEmojiToUnicode(editor.getFormattedText(0, editor.length)), "a " + thumbs)
        verify(QMLHelpers.stringIsSingleEmoji(thumbs))
    }

    function test_parsersGiveUndefinedForWhatDoesNotParse() {
        compare(QMLHelpers.tryParseHumanTime("13 pm"), undefined)
        var time = QMLHelpers.tryParseHumanTime("7.30 pm")
        compare(time.getHours(), 19)
        compare(time.getMinutes(), 30)
        compare(QMLHelpers.tryParseHumanDuration("130"), 90)
        compare(QMLHelpers.tryParseHumanDuration("45"), undefined)
        compare(QMLHelpers.formatSi(1500000), "1.50M")
    }
}
