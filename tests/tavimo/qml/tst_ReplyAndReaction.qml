import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// The quoted message of a reply and a reaction chip, over objects with the properties of the
// program's messages and reactions; the stand-in manager records what their clicks ask for.
Item {
    id: frame
    width: 500
    height: 400

    component QuotedMessage: QtObject {
        property string messageId: "m7"
        property string authorName: "Ann Example"
        property string text: "Lunch at noon?"
        property bool isSenderMe: false
        property bool isDecryptable: true
    }

    component Reaction: QtObject {
        property string emoji: "\uD83D\uDC4D"
        property int reactionCount: 1
        property bool emojiByMe: false
        property string authorsText: "Ann Example"
    }

    Component {
        id: quotedOf
        QuotedMessage {}
    }

    Component {
        id: reactionOf
        Reaction {}
    }

    ChatReplyReference {
        id: reference
        maxWidth: 200
        message: null
        textColor: Theme.defaultColor60
    }

    ChatEmojiReaction {
        id: chip
        x: 300
        y: 20
        backgroundColor: "#eeeeee"
        borderColor: "#888888"
        textColor: "black"
        highlightColor: "#cccccc"
    }

    FontMetrics {
        id: quoteMetrics
        font.pixelSize: Theme.textSize
    }

    SignalSpy {
        id: chipClicks
        target: chip
        signalName: "click"
    }

    TestCase {
        name: "ReplyAndReaction"
        when: windowShown

        function init() {
            Manager.reset()
            reference.message = null
            chip.backgroundColorByMe = Qt.binding(() => chip.backgroundColor)
            chip.borderColorByMe = Qt.binding(() => chip.borderColor)
            chip.highlightColorByMe = Qt.binding(() => chip.highlightColor)
            chipClicks.clear()
            mouseMove(frame, 450, 380)
        }

        function quoted(properties) {
            return quotedOf.createObject(frame, properties ?? {})
        }

        function test_noQuotedMessageTakesNoRoom() {
            verify(!reference.visible)
            compare(reference.width, 0)
            compare(reference.height, 0)
            const loader = findChild(reference, "replyReferenceLoader")
            compare(loader.item, null)
            reference.message = quoted()
            verify(reference.visible)
            verify(loader.item)
            verify(reference.height > 0)
            reference.message = null
            compare(loader.item, null)
            compare(reference.width, 0)
            compare(reference.height, 0)
        }

        function test_barBackgroundAndSize_data() {
            return [
                { tag: "own", properties: { isSenderMe: true }, bar: Theme.defaultColor80, error: false },
                { tag: "someone else's", properties: {}, bar: Theme.grey, error: false },
                { tag: "undecryptable own", properties: { isSenderMe: true, isDecryptable: false },
                  bar: Theme.defaultColor80, error: true },
                { tag: "undecryptable", properties: { isDecryptable: false }, bar: Theme.grey, error: true },
            ]
        }
        function test_barBackgroundAndSize(data) {
            reference.message = quoted(data.properties)
            const bar = findChild(reference, "replyBar")
            compare(bar.color, data.bar)
            const error = findChild(reference, "replyErrorBackground")
            compare(error.visible, data.error)
            compare(findChild(reference, "replyErrorSquareCorners").visible, data.error)
            // From the bar's right edge to the text column's end.
            compare(error.x, 2)
            compare(error.width, 8 + reference.maxWidth)
            compare(reference.width, 2 + 8 + reference.maxWidth)
            const author = findChild(reference, "replyAuthor")
            const text = findChild(reference, "replyText")
            compare(reference.height, author.height + 2 + text.height)
        }

        // Empty texts still take a line each; more than six lines show six.
        function test_linesOfTheQuotedText_data() {
            const twelve = Array.from({ length: 12 }, (_, i) => "line " + i).join("<br>")
            return [
                { tag: "one line", text: "Lunch?", lines: 1 },
                { tag: "empty", text: "", lines: 1 },
                { tag: "twelve lines", text: twelve, lines: 6 },
            ]
        }
        function test_linesOfTheQuotedText(data) {
            reference.message = quoted({ text: data.text, authorName: "" })
            const text = findChild(reference, "replyText")
            const author = findChild(reference, "replyAuthor")
            verify(author.height > 0)
            verify(text.height > 0)
            verify(text.height <= data.lines * quoteMetrics.lineSpacing + 0.5,
                   text.height + " for " + data.lines + " lines")
            verify(text.height > (data.lines - 1) * quoteMetrics.lineSpacing)
            compare(text.height < text.implicitHeight, data.lines === 6)
        }

        function test_aLongAuthorNameIsNotShortened() {
            const name = "Bartholomew Maximilian Fitzgerald-Featherstonehaugh the Third"
            reference.message = quoted({ authorName: name })
            const author = findChild(reference, "replyAuthor")
            compare(author.text, name)
            compare(author.lineCount, 1)
            verify(author.implicitWidth > reference.maxWidth)
        }

        // The service is asked by the message's id (the program's service took an object for an id).
        function test_aClickAnywhereAsksForTheQuotedMessage() {
            const message = quoted({ text: "see <a href=\"https://example.org\">here</a>" })
            reference.message = message
            const text = findChild(reference, "replyText")
            mouseClick(text, 5, text.height / 2)
            mouseClick(findChild(reference, "replyBar"))
            compare(Manager.actions.length, 2)
            for (const action of Manager.actions) {
                compare(action[0], "scrollToMessage")
                compare(action[1], "m7")
            }
        }

        function test_ownAndOthersReactions_data() {
            return [
                { tag: "mine alone", properties: { emojiByMe: true }, count: "1", border: 2 },
                { tag: "three others", properties: { reactionCount: 3, authorsText: "Ann\nBob\nCarl" },
                  count: "3", border: 1 },
            ]
        }
        function test_ownAndOthersReactions(data) {
            chip.model = reactionOf.createObject(frame, data.properties)
            compare(findChild(chip, "reactionCount").text, data.count)
            compare(findChild(chip, "reactionBox").border.width, data.border)
            // Without colours of its own, an own reaction looks like the others but for the border.
            compare(findChild(chip, "reactionBox").color, chip.backgroundColor)
            compare(findChild(chip, "reactionBox").border.color, chip.borderColor)
            chip.backgroundColorByMe = "#00ff00"
            chip.borderColorByMe = "#0000ff"
            const own = data.properties.emojiByMe ?? false
            compare(findChild(chip, "reactionBox").color, own ? chip.backgroundColorByMe : chip.backgroundColor)
            compare(findChild(chip, "reactionBox").border.color, own ? chip.borderColorByMe : chip.borderColor)
        }

        // The highlight at once, the names a second later; a click is only reported.
        function test_hoverHighlightToolTipAndClick() {
            const reaction = reactionOf.createObject(frame, { reactionCount: 2, authorsText: "Ann\nBob" })
            chip.model = reaction
            chip.highlightColorByMe = "#ff00ff"
            mouseMove(chip, 5, 5)
            verify(chip.containsMouse)
            compare(findChild(chip, "reactionBox").color, chip.highlightColor)
            const toolTip = findChild(chip, "reactionToolTip")
            verify(!toolTip.opened)
            tryVerify(() => toolTip.opened, 5000, "the tool tip after its delay")
            compare(toolTip.text, "Ann\nBob")
            reaction.emojiByMe = true
            compare(findChild(chip, "reactionBox").color, chip.highlightColorByMe)
            mouseClick(chip, 5, 5)
            compare(chipClicks.count, 1)
            compare(findChild(chip, "reactionCount").text, "2")
            mouseMove(frame, 450, 380)
            verify(!chip.containsMouse)
            tryVerify(() => !toolTip.visible, 5000, "the tool tip gone with the pointer")
        }
    }
}
