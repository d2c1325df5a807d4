import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// Copying a selection through the program's clipboard operation, following links, and the
// eliding of setText.
Item {
    width: 400
    height: 300

    CopyableText {
        id: plain
        width: 300
        text: "first line\nsecond line\n"
    }

    // Mark-up of the program's own, shown as rich text where a user sets that format.
    CopyableText {
        id: rich
        y: 80
        width: 300
        textFormat: TextEdit.RichText
        text: "<p>Ask <a href=\"participant://anna.berg@Example.ORG\">Anna</a> today</p>"
    }

    CopyableText {
        id: elided
        y: 140
        width: 120
    }

    TestCase {
        name: "CopyableText"
        when: windowShown

        function init() {
            Clipboard.setKeptText("previous")
            Manager.reset()
            Urls.clear()
            plain.deselect()
        }

        function copy(item) {
            item.forceActiveFocus()
            keySequence(StandardKey.Copy)
        }

        function test_theDefaults() {
            compare(plain.readOnly, true)
            compare(plain.selectByMouse, true)
            compare(plain.textFormat, TextEdit.PlainText)
            compare(plain.wrapMode, TextEdit.WrapAtWordBoundaryOrAnywhere)
            compare(plain.color, Theme.defaultColor)
            compare(plain.font.pixelSize, Theme.textSize16)
        }

        // The helper reads what it is given as rich text: the line feeds are checked here.
        function test_theCopiedSelectionLacksOneFinalLineFeed_data() {
            return [
                {tag: "all", start: 0, end: 23, copied: "first line\nsecond line"},
                {tag: "first line with its line feed", start: 0, end: 11, copied: "first line"},
                {tag: "across the line feed", start: 6, end: 17, copied: "line\nsecond"},
                {tag: "no line feed", start: 0, end: 5, copied: "first"}
            ]
        }

        function test_theCopiedSelectionLacksOneFinalLineFeed(data) {
            plain.select(data.start, data.end)
            compare(plain.selectionForCopy(), data.copied)
        }

        function test_copyHandsTheSelectionToTheClipboardHelper() {
            plain.select(0, 11)
            copy(plain)
            compare(Clipboard.keptText(), "first line")
        }

        function test_copyWithoutASelectionReplacesTheClipboard() {
            copy(plain)
            compare(Clipboard.keptText(), "")
        }

        function test_aRichSelectionIsCopiedAsHtml() {
            rich.selectAll()
            compare(rich.selectionForCopy().indexOf("<html>") >= 0, true)
            verify(!rich.selectionForCopy().endsWith("\n"))
        }

        function test_aClickOnAParticipantLinkOpensThatContact() {
            const position = rich.positionToRectangle(4)
            mouseClick(rich, position.x + 10, position.y + position.height / 2)
            tryCompare(Manager, "pushedContact", "anna.berg@example.org")
            compare(Urls.opened, [])
        }

        function test_links_data() {
            return [
                {tag: "https", link: "https://example.org/a", opened: ["https://example.org/a"]},
                {tag: "http", link: "http://example.org", opened: ["http://example.org"]},
                {tag: "mailto", link: "mailto:anna@example.org", opened: ["mailto:anna@example.org"]},
                {tag: "bare host", link: "www.example.org", opened: ["https://www.example.org"]},
                {tag: "file", link: "file:///etc/passwd", opened: []},
                {tag: "custom scheme", link: "tavimo-test://run", opened: []}
            ]
        }

        function test_links(data) {
            rich.openLink(data.link)
            compare(Urls.opened, data.opened)
            compare(Manager.pushedContact, "")
        }

        function test_setTextElidesAtTheRight() {
            elided.setText("A text far wider than the component")
            compare(elided.fullText, "A text far wider than the component")
            verify(elided.text.endsWith("…"), elided.text)
            verify(elided.text.length < elided.fullText.length)
            elided.setText("Short", 300)
            compare(elided.text, "Short")
        }

        function test_setTextWithWidthZeroShowsAnEllipsisOnly() {
            elided.setText("Something", 0)
            compare(elided.text, "…")
            compare(elided.fullText, "Something")
        }
    }
}
