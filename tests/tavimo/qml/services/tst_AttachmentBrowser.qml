import QtQuick
import QtTest
import "qrc:/qml"

// The attachment browser over the attachments an engine has stored: groups per message,
// newest first, the search over file, room and sender names taken literally, and the clicks
// that open the room at the message or save the file.
Item {
    id: frame
    width: 900
    height: 760

    // 20 November 2026, 10:00 UTC, and an hour.
    readonly property double t0: Date.UTC(2026, 10, 20, 10, 0)
    readonly property double hour: 3600000

    // Answers the save dialog in place of the user, who cancels.
    QtObject {
        id: dialogs

        property var asked: []

        function openDialog(type, title, context, callback, name) {
            asked.push({ type: type, title: title, context: context, name: name })
            callback(undefined)
        }
    }

    Component {
        id: outletComponent

        RouterOutlet {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "AttachmentBrowser"
        when: windowShown

        property var page: null

        function child(name) {
            const found = findChild(page, name)
            verify(found, "the page has " + name)
            return found
        }

        // What the list shows now, top to bottom: the names of its files.
        function shownNames() {
            const view = child("attachmentsView")
            const names = []
            for (let row = 0; row < view.count; ++row)
                names.push(view.model.data(view.model.index(row, 0), 0))
            return names
        }

        // The group headers laid out now, top to bottom.
        function headers() {
            const view = child("attachmentsView")
            return Array.from(view.contentItem.children)
                .filter(item => item.objectName === "attachmentSection" && item.visible)
                .sort((a, b) => a.y - b.y)
        }

        function headerTexts() {
            return headers().map(header => findChild(header, "attachmentSectionText").text)
        }

        function search(text) {
            child("searchBox").textContent = text
        }

        function initTestCase() {
            Manager.dialogManager = dialogs
            Manager.storeRoom("room-bob", "bob Tester", ["bob@example.org"], 0)
            Manager.storeRoom("room-hostile", "<img src='http://127.0.0.1:9/r.png'> &amp; image://logo/x",
                              ["carl@example.org"], 0)
            Manager.storeAttachments("room-planning", "files-agenda", "bob@example.org", frame.t0, ["agenda.pdf"])
            Manager.storeAttachments("room-planning", "files-three", "carl@example.org", frame.t0 + frame.hour,
                                     ["slides.png", "report (draft).txt", "voice.ogg"])
            Manager.storeAttachments("room-bob", "files-direct", "bob@example.org", frame.t0 + 2 * frame.hour,
                                     ["budget.xlsx"])
            Manager.storeAttachments("room-hostile", "files-hostile", "carl@example.org", frame.t0 - frame.hour,
                                     ["&lt;b&gt;x&amp;.pdf"])
            Manager.roomService.searchForNewRooms()
            tryVerify(() => Manager.roomService.getRoom("room-hostile") !== null, 60000,
                      "the stored rooms are listed")
        }

        function init() {
            dialogs.asked = []
            page = createTemporaryObject(Qt.createComponent("qrc:/qml/pages/attachment-browser.qml"), frame,
                                         { width: frame.width, height: frame.height })
            verify(page !== null, "the page is made from its file")
            tryCompare(child("attachmentsView"), "count", 6, 60000, "every stored attachment is listed")
        }

        function test_filesAreGroupedByTheirMessageNewestFirst() {
            compare(shownNames(), ["budget.xlsx", "slides.png", "report (draft).txt", "voice.ogg", "agenda.pdf",
                                   "&lt;b&gt;x&amp;.pdf"])
            tryVerify(() => headers().length === 4, 10000, "four headers, not " + headerTexts())
            compare(headerTexts(), [
                        "From bob Tester at Friday, November 20 12:00, 2026",
                        "By carl Tester in Planning at Friday, November 20 11:00, 2026",
                        "By bob Tester in Planning at Friday, November 20 10:00, 2026",
                        "By carl Tester in <img src='http://127.0.0.1:9/r.png'> &amp; image://logo/x "
                        + "at Friday, November 20 09:00, 2026"])
            // The header names its sender, and each file stands under its own message's header.
            compare(findChild(headers()[1], "attachmentSectionText").textFormat, Text.PlainText)
            compare(headers()[1].height, 42)
            // The sender's own avatar, not a stand-in for an unknown person.
            const avatar = findChild(headers()[1], "attachmentAvatar")
            compare(avatar.contactId, "carl@example.org")
            compare(avatar.contact.firstName, "carl")
            const first = child("attachmentItem_1")
            verify(first.mapToItem(page, 0, 0).y > headers()[1].mapToItem(page, 0, 0).y)
            compare(first.x, 48)
        }

        function test_aSearchFindsFileRoomAndSenderNamesLiterallyInAnyCase_data() {
            return [
                { tag: "room name", text: "plann",
                  names: ["slides.png", "report (draft).txt", "voice.ogg", "agenda.pdf"] },
                { tag: "other case", text: "PLANN",
                  names: ["slides.png", "report (draft).txt", "voice.ogg", "agenda.pdf"] },
                { tag: "sender", text: "bob tes", names: ["budget.xlsx", "agenda.pdf"] },
                { tag: "file name", text: "VOICE", names: ["voice.ogg"] },
                { tag: "bracket finds itself", text: "(", names: ["report (draft).txt"] },
                { tag: "brackets find themselves", text: "()", names: [] },
                { tag: "dot finds itself", text: "t.", names: ["budget.xlsx"] },
                { tag: "entities find themselves", text: "&lt;b", names: ["&lt;b&gt;x&amp;.pdf"] },
                { tag: "nothing", text: "zzz", names: [] },
                { tag: "empty", text: "", names: ["budget.xlsx", "slides.png", "report (draft).txt", "voice.ogg",
                                                  "agenda.pdf", "&lt;b&gt;x&amp;.pdf"] },
            ]
        }
        function test_aSearchFindsFileRoomAndSenderNamesLiterallyInAnyCase(data) {
            search(data.text)
            compare(shownNames(), data.names)
            search("")
            compare(child("attachmentsView").count, 6)
        }

        function test_typingIntoTheFocusedFieldFiltersAndItsClearButtonListsAllAgain() {
            // As the router's stack gives it the focus.
            page.forceActiveFocus()
            verify(child("searchBox").activeFocus, "the search field has the page's focus")
            keyClick(Qt.Key_V)
            keyClick(Qt.Key_O)
            compare(shownNames(), ["voice.ogg"])
            const clear = Array.from(child("searchBox").children).find(item => item.sourceUrl !== undefined
                                                                               && item.visible)
            mouseClick(clear)
            compare(child("searchBox").textContent, "")
            compare(child("attachmentsView").count, 6)
        }

        // A header, or the place left of a file, opens the room with the message centred.
        function test_aClickOnAHeaderOrBesideAFileOpensTheMessage_data() {
            return [
                { tag: "header", target: () => headers()[1], x: 5, room: "room-planning", message: "files-three" },
                { tag: "left of a file", target: () => child("attachmentItem_0").parent, x: 10, room: "room-bob",
                  message: "files-direct" },
                { tag: "right of a file", target: () => child("attachmentItem_4").parent, x: 600,
                  room: "room-planning", message: "files-agenda" },
            ]
        }
        function test_aClickOnAHeaderOrBesideAFileOpensTheMessage(data) {
            tryVerify(() => headers().length === 4, 10000, "the headers are laid out")
            centred.clear()
            const target = data.target()
            mouseClick(target, data.x, 5)
            tryVerify(() => Manager.roomService.activeRoom === Manager.roomService.getRoom(data.room), 10000,
                      "the room " + data.room + " is open")
            compare(Manager.router.roomStack.length, 1)
            tryVerify(() => centred.count > 0, 10000, "the list is asked to centre the message")
            // Found in the room's list, the message blinks until a row shows it.
            tryVerify(() => Manager.roomService.getMessage(data.message) !== null, 20000,
                      "the message " + data.message + " is loaded")
            const message = Manager.roomService.getMessage(data.message)
            blinks.clear()
            blinks.target = message
            tryVerify(() => blinks.count > 0, 20000, "the message blinks")
            message.acknowledgeAttention()
            blinks.target = null
            compare(dialogs.asked, [])
        }

        function test_aClickOnAFileRowAsksWhereToSaveIt() {
            mouseClick(findChild(child("attachmentItem_2"), "attachmentRowArea"))
            compare(dialogs.asked.length, 1)
            compare(dialogs.asked[0].title, "Save attachment")
            compare(dialogs.asked[0].context, "download-attachment")
            compare(dialogs.asked[0].name, "report (draft).txt")
        }

        // Names with entities stay text (the room's mark-up is checked in the headers).
        function test_namesFromOthersShowAsText() {
            const row = findChild(child("attachmentItem_5"), "attachmentRowText")
            compare(row.textFormat, Text.PlainText)
            compare(row.text, "&lt;b&gt;x&amp;.pdf (0)")
        }

        function test_theSideMenusItemOpensThePage() {
            const outlet = createTemporaryObject(outletComponent, frame)
            Manager.router.OpenAttachments()
            const stack = findChild(outlet, "routerStack")
            tryVerify(() => stack.currentItem !== null && stack.currentItem.objectName === "attachmentBrowserRoot",
                      10000, "the attachment browser is the page")
            verify(outlet.header.visible)
        }

        function test_thePicture() {
            tryVerify(() => headers().length === 4, 10000, "the headers are laid out")
            const picture = Pictures.compare(page, "attachment-browser")
            verify(picture === "", picture)
        }
    }

    SignalSpy {
        id: centred
        target: Manager.roomService
        signalName: "MessageListScrollCenter"
    }

    SignalSpy {
        id: blinks
        signalName: "flashAttention"
    }
}
