import QtQuick
import QtQuick.Controls
import QtTest
import Tavimo
import "qrc:/qml/components"

// The message editor over the real room service with the engine's "Planning" room open (Bob
// and Carl), the helpers finding mentions through the engine and the program's clipboard.
Item {
    id: frame
    width: 480
    height: 40

    // What the chat page gives the editor.
    property var activeRoom: Manager.roomService.activeRoom

    TextField {
        id: elsewhere
        x: 500
    }

    MessageTextArea {
        id: editor
        x: 10
        y: 10
        width: 460
    }

    SignalSpy {
        id: commits
        target: editor
        signalName: "commit"
    }
    SignalSpy {
        id: composes
        target: editor
        signalName: "compose"
    }
    SignalSpy {
        id: cancels
        target: editor
        signalName: "cancel"
    }

    TestCase {
        name: "MessageTextArea"
        when: windowShown

        readonly property string thumbs: "\uD83D\uDC4D"
        readonly property string heart: "\u2764\uFE0F"
        readonly property string bobMention: "@<bob@example.org(bob Tester)>"
        // A pill as the editor's plain text holds it: the joiners around the picture.
        readonly property string pill: "\u200C\uFFFC\u200D"

        function planning() {
            return Manager.roomService.roomList.find(room => room.subject === "Planning")
        }

        function initTestCase() {
            tryCompare(Manager.roomService.roomList, "length", 2, 60000)
        }

        function init() {
            if (frame.activeRoom !== planning())
                Manager.router.OpenRoom(planning())
            verify(frame.activeRoom !== null, "the room is open")
            editor.searchTextState = null
            editor.text = ""
            editor.forceActiveFocus()
            CopyOut.allowed = false
            commits.clear()
            composes.clear()
            cancels.clear()
        }

        // Line breaks as line feeds.
        function plain() {
            return editor.getText(0, editor.length).replace(/\u2028/g, "\n")
        }

        function html() {
            return editor.getFormattedText(0, editor.length)
        }

        // The first groups of the pattern's matches in the editor's HTML, in text order.
        function found(pattern) {
            const text = html()
            const groups = []
            for (let match = pattern.exec(text); match !== null; match = pattern.exec(text))
                groups.push(match[1])
            return groups
        }

        // The ids of the pills.
        function pills() {
            return found(/href="participant:\/\/([^"]*)"/g)
        }

        function emojiPictures() {
            return found(/src="\/images\/emoji\/([^"]*)"/g)
        }

        function load(messageText) {
            editor.text = QMLHelpers.unwrapComSdkMessage(messageText, 16)
        }

        function typeText(text) {
            for (const character of text)
                keyClick(character)
        }

        function rowOf(id) {
            const model = editor.searchTextState.model
            for (let row = 0; row < model.rowCount(); ++row) {
                if (model.getRecord(row, ContactModel.IdRole) === id)
                    return row
            }
            return -1
        }

        function test_enterSendsWhileShiftOrAltEnterBreakTheLine() {
            keyClick("a")
            compare(composes.count, 1)
            keyClick(Qt.Key_Return)
            compare(commits.count, 1)
            keyPress(Qt.Key_Shift)
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            keyRelease(Qt.Key_Shift)
            keyPress(Qt.Key_Alt)
            keyClick(Qt.Key_Enter, Qt.AltModifier)
            keyRelease(Qt.Key_Alt)
            compare(commits.count, 1)
            compare(plain(), "a\n\n")
            compare(composes.count, 1, "Shift and Alt are no typing")
            keyClick(Qt.Key_Enter)
            compare(commits.count, 2, "Enter sends again once Shift and Alt are up")
        }

        function test_escapeEndsTheSearchBeforeItCancels() {
            keyClick("@")
            verify(editor.searchTextState !== null)
            keyClick(Qt.Key_Escape)
            compare(editor.searchTextState, null)
            compare(cancels.count, 0)
            keyClick(Qt.Key_Escape)
            compare(cancels.count, 1)
        }

        function test_theSearchOffersTheRoomsPeopleAndNarrows() {
            typeText("Hi @")
            const state = editor.searchTextState
            verify(state !== null)
            compare(state.searchState.startSymbolPosition, 3)
            compare(state.model.rowCount(), 2, "Bob and Carl, not the phone book's others")
            keyClick(Qt.Key_Up)
            compare(state.model.selectedIndex, 0)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            compare(state.model.selectedIndex, 1)
            compare(composes.count, 3, "only the letters of \"Hi \" were typing")
            keyClick("c")
            compare(state.model.query, "c")
            compare(state.model.rowCount(), 1)
            compare(state.model.getRecord(0, ContactModel.IdRole), "carl@example.org")
            keyClick("z")
            compare(editor.searchTextState, null, "nobody matches: the search ends")
        }

        function test_returnPutsOnePillInPlaceOfTheQuery() {
            typeText("x @")
            keyClick(Qt.Key_Down)
            const chosen = editor.searchTextState.model.getRecord(1, ContactModel.IdRole)
            keyClick("r")
            keyClick(Qt.Key_Return)
            compare(commits.count, 0)
            compare(editor.searchTextState, null)
            compare(plain(), "x " + pill)
            compare(pills(), [chosen])
            compare(editor.cursorPosition, editor.length)
        }

        // The row chosen in one list must not point past the end of a later, shorter one.
        function test_theChosenRowStaysInTheList_data() {
            return [
                { tag: "the list shrinks under the chosen row", escapeFirst: false },
                { tag: "a new search starts on the first row", escapeFirst: true }
            ]
        }
        function test_theChosenRowStaysInTheList(data) {
            keyClick("@")
            const carl = rowOf("carl@example.org")
            while (editor.searchTextState.model.selectedIndex < carl)
                keyClick(Qt.Key_Down)
            if (data.escapeFirst) {
                keyClick(Qt.Key_Escape)
                typeText(" @")
                verify(editor.searchTextState.model.rowCount() > 1)
                const first = editor.searchTextState.model.getRecord(0, ContactModel.IdRole)
                keyClick(Qt.Key_Return)
                compare(pills(), [first])
            } else {
                keyClick("b")
                compare(editor.searchTextState.model.rowCount(), 1)
                keyClick(Qt.Key_Return)
                compare(pills(), ["bob@example.org"])
            }
        }

        function test_aPillGoesWholeInOneKey_data() {
            return [
                { tag: "Backspace after it", cursor: 5, key: Qt.Key_Backspace, after: ["abcd", "acd"] },
                { tag: "Delete before it", cursor: 2, key: Qt.Key_Delete, after: ["abcd", "abd"] },
                { tag: "Backspace inside it", cursor: 3, key: Qt.Key_Backspace, after: ["abcd", "acd"] },
                { tag: "Delete inside it", cursor: 4, key: Qt.Key_Delete, after: ["abcd", "abd"] }
            ]
        }
        function test_aPillGoesWholeInOneKey(data) {
            load("ab" + bobMention + "cd")
            compare(plain(), "ab" + pill + "cd")
            editor.cursorPosition = data.cursor
            keyClick(data.key)
            compare(plain(), data.after[0])
            compare(pills(), [])
            keyClick(data.key)
            compare(plain(), data.after[1], "the next key takes one character")
        }

        function test_pastedTextIsTakenAsWritten() {
            const written = "<b>&amp;</b> <&>   x\ny " + thumbs + heart
            Clipboard.setPlainText(written)
            typeText("ab")
            editor.cursorPosition = 1
            keyClick(Qt.Key_V, Qt.ControlModifier)
            compare(plain(), "a<b>&amp;</b> <&>   x\ny \uFFFC\uFFFCb")
            compare(emojiPictures(), ["1f44d.svg#1f44d", "2764.svg#2764-fe0f"])
            verify(html().indexOf("<b>") < 0)
            compare(pills(), [])
        }

        function test_aPastedPictureBecomesAnAttachment() {
            Clipboard.setPicture(8, 8)
            keyClick(Qt.Key_V, Qt.ControlModifier)
            compare(plain(), "")
            compare(frame.activeRoom.attachmentsToNextMessage, ["image.png"])
            frame.activeRoom.removeAttachmentFromNextMessage(0)
        }

        function test_copyAndPasteGiveBackPillsAndEmoji_data() {
            return [
                { tag: "copying out allowed", allowed: true, outside: "Hi @bob Tester " + thumbs, kept: "<none>" },
                { tag: "copying out forbidden", allowed: false, outside: "", kept: "Hi " + bobMention + " " + thumbs }
            ]
        }
        function test_copyAndPasteGiveBackPillsAndEmoji(data) {
            CopyOut.allowed = data.allowed
            load("Hi " + bobMention + " " + thumbs)
            const shown = plain()
            compare(pills(), ["bob@example.org"])
            editor.selectAll()
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(Clipboard.plainText(), data.outside)
            compare(Clipboard.keptText(), data.kept)
            editor.text = ""
            keyClick(Qt.Key_V, Qt.ControlModifier)
            compare(plain(), shown)
            compare(pills(), ["bob@example.org"])
            compare(emojiPictures(), ["1f44d.svg#1f44d"])
        }

        function test_aCopyOfNothingLeavesTheClipboard() {
            Clipboard.setPlainText("kept")
            typeText("abc")
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(Clipboard.plainText(), "kept")
        }

        function test_typedEmojiBecomesAPictureOfTheFontsSize() {
            typeText("a")
            editor.insert(editor.cursorPosition, thumbs)
            compare(plain(), "a\uFFFC")
            compare(emojiPictures(), ["1f44d.svg#1f44d"])
            verify(html().indexOf('width="16" height="16"') > 0 || html().indexOf('height="16" width="16"') > 0, html())
        }

        function test_aClickOnAPillOpensThePersonsPage() {
            load("Ask " + bobMention)
            const picture = editor.positionToRectangle(5)
            mouseClick(editor, picture.x + 8, picture.y + picture.height / 2)
            compare(Manager.router.roomStack.peek.contactId, "bob@example.org")
        }

        function test_looks() {
            load("Lunch at noon? " + bobMention + " " + thumbs + heart)
            elsewhere.forceActiveFocus()
            const difference = Pictures.compare(frame, "message-text-area")
            verify(difference === "", difference)
        }
    }
}
