import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/pages"

// The composer's tools over the real room service: a chip per attached file, the visibility of
// the next message set in its panel and shown as a chip, each removed by its chip's cross.
Item {
    id: frame
    width: 900
    height: 700

    Component {
        id: pageComponent

        ChatPage {}
    }

    QtObject {
        id: calls

        property var activeCall: null

        function canMakeVideoCall() {
            return false
        }
    }

    TestCase {
        name: "ChatComposerTools"
        when: windowShown

        property var page: null
        property var room: null

        function roomNamed(subject) {
            return Manager.roomService.roomList.find(room => room.subject === subject) ?? null
        }

        function child(name) {
            const found = findChild(page, name)
            verify(found, "the page has " + name)
            return found
        }

        function sample(name) {
            return String(Qt.resolvedUrl("../../data/" + name)).replace("file://", "")
        }

        // The attachment chips now in the tool row (replaced ones may wait for their deletion).
        function chips() {
            return Array.from(child("chatFunctionsRow").children).filter(item => item.objectName.startsWith("attachment_"))
        }

        function chipTexts() {
            return chips().map(chip => chip.text)
        }

        function initTestCase() {
            Manager.callService = calls
            // Bob has a device that takes messages: the room is writable and its composer shows.
            Manager.storeMessagingDevice("bob@example.org")
            Manager.storeRoom("room-composer", "Composer", ["bob@example.org"], 0, 0)
            Manager.roomService.searchForNewRooms()
            tryVerify(() => roomNamed("Composer") !== null, 60000, "the stored room Composer is listed")
        }

        // A room with more people than the mention list's 200 px hold.
        function manyMembers() {
            let many = roomNamed("Many")
            if (many !== null)
                return many
            const people = []
            for (let index = 1; index <= 9; ++index)
                people.push("member" + index + "@example.org")
            Manager.storeMessagingDevice(people[0])
            Manager.storeRoom("room-many", "Many", people, 0, 0)
            Manager.roomService.searchForNewRooms()
            tryVerify(() => roomNamed("Many") !== null, 60000, "the stored room Many is listed")
            return roomNamed("Many")
        }

        function init() {
            room = roomNamed("Composer")
            Manager.router.OpenRoom(room)
            page = createTemporaryObject(pageComponent, frame, { activeRoom: room, width: frame.width,
                                                                 height: frame.height })
        }

        function cleanup() {
            if (room.replyingToNextMessage !== null)
                Manager.roomService.markMessageAsReply(null)
            while ((room.attachmentsToNextMessage ?? []).length > 0)
                room.removeAttachmentFromNextMessage(0)
            room.clearNextMessageExpiry()
        }

        function typeText(text) {
            for (const character of text)
                keyClick(character)
        }

        // The page's own corner of an item's point.
        function onPage(item, x, y) {
            return item.mapToItem(page, x, y)
        }

        // The page of another room in place of the composer's.
        function openRoom(opened) {
            page.destroy()
            room = opened
            Manager.router.OpenRoom(room)
            page = createTemporaryObject(pageComponent, frame, { activeRoom: room, width: frame.width,
                                                                 height: frame.height })
        }

        function test_typingAnAtListsThePeopleAboveIt_data() {
            return [
                { tag: "one member", room: () => roomNamed("Composer"), text: "Hi @", rows: 1 },
                // As many as the 200 px hold and more: the list scrolls.
                { tag: "many members", room: () => manyMembers(), text: "Tell @", rows: 9 },
            ]
        }
        function test_typingAnAtListsThePeopleAboveIt(data) {
            openRoom(data.room())
            const editor = child("messageTextEdit")
            const list = child("messageMentionContainer")
            verify(!list.visible)
            editor.text = ""
            editor.forceActiveFocus()
            typeText(data.text)
            tryVerify(() => list.visible && list.count === data.rows, 10000,
                      "the list shows " + data.rows + " people, not " + list.count)
            const start = editor.searchTextState.searchState.startSymbolPosition
            compare(editor.getText(start, start + 1), "@")
            compare(list.height, Math.min(200, list.contentHeight + 8))
            verify(list.height >= 10 && list.height <= 200)
            compare(list.width, 350)
            compare(child("contact_0").width, 342)
            // Its bottom left corner on the top left corner of the "@".
            const at = editor.positionToRectangle(start)
            const atCorner = onPage(editor, at.x, at.y)
            const listCorner = onPage(list, 0, list.height)
            fuzzyCompare(listCorner.x, atCorner.x, 0.5)
            fuzzyCompare(listCorner.y, atCorner.y, 0.5)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !list.visible, 10000, "the list hides when the search ends")
            editor.text = ""
        }

        function test_aClickOrEnterInsertsTheChosenPersonsPill_data() {
            return [
                { tag: "click", choose: row => mouseClick(findChild(row, "clickArea")) },
                { tag: "enter", choose: () => keyClick(Qt.Key_Return) },
            ]
        }
        function test_aClickOrEnterInsertsTheChosenPersonsPill(data) {
            openRoom(roomNamed("Planning"))
            const editor = child("messageTextEdit")
            const list = child("messageMentionContainer")
            editor.forceActiveFocus()
            typeText("Ask @")
            tryVerify(() => list.visible && list.count === 2, 10000, "Bob and Carl are listed")
            keyClick(Qt.Key_Down)
            compare(list.currentIndex, 1, "the list follows the chosen row")
            const second = child("contact_1")
            const chosen = second.model.id
            compare(list.currentItem, second)
            data.choose(second)
            tryVerify(() => !list.visible, 10000, "the list hides once a person is chosen")
            const html = editor.getFormattedText(0, editor.length)
            verify(html.indexOf("participant://" + chosen) >= 0, html)
            compare(editor.getText(0, 4), "Ask ")
            editor.text = ""
        }

        function test_aReplyShowsItsPreviewUntilTheCrossRemovesIt() {
            openRoom(roomNamed("Planning"))
            const preview = child("replyPreview")
            const composer = child("chatMessageItem")
            verify(!preview.visible)
            // What the field, the tool row and the margins ask for without a preview.
            const content = () => child("messageTextEdit").contentHeight + 10 + 10 + child("chatFunctionsRow").height + 10
            tryVerify(() => Manager.roomService.getMessage("room-planning-1") !== null, 20000,
                      "the room's messages are loaded")
            Manager.roomService.markMessageAsReply(Manager.roomService.getMessage("room-planning-1"))
            tryVerify(() => preview.visible, 10000, "the preview shows")
            compare(findChild(preview, "replyAuthor").text, "bob Tester")
            compare(preview.textColor, Theme.defaultColor60)
            compare(preview.wholeHeight, preview.height + 10)
            tryCompare(composer, "height", Math.max(composer.minHeight, content() + preview.wholeHeight))
            verify(composer.height > composer.minHeight)
            const scroller = child("mesageScrollView")
            compare(onPage(scroller, 0, 0).y, onPage(preview, 0, preview.height + 10).y)
            mouseClick(child("replyPreviewClose"))
            tryVerify(() => room.replyingToNextMessage === null, 10000, "the reply is removed")
            verify(!preview.visible)
            tryCompare(composer, "height", Math.max(composer.minHeight, content()))
        }

        function test_theEmojiButtonClosesTheReactionPickerAndInsertsSeveralAtTheCursor() {
            const editor = child("messageTextEdit")
            const popup = child("textEmojiContainer")
            const reactions = child("emojiPickerContainer")
            editor.text = "ab"
            editor.cursorPosition = 1
            reactions.open(child("addEmojiButton"))
            tryVerify(() => reactions.visible, 10000, "the reaction picker is open")
            mouseClick(child("addEmojiButton"))
            tryVerify(() => popup.opened, 10000, "the text picker opens")
            verify(!reactions.visible, "the reaction picker closed")
            const picker = child("textEmojiPicker")
            // Above the composer, at its left edge.
            const composer = child("chatMessageItem")
            compare(onPage(picker, 0, picker.height).y, onPage(composer, 0, 0).y)
            compare(onPage(picker, 0, 0).x, onPage(composer, 0, 0).x)
            picker.click("\uD83D\uDC4D")
            picker.click("\u2764\uFE0F")
            verify(popup.opened, "the picker stays open")
            // Each at the cursor, where the one before left it, shown as its picture.
            compare(editor.getText(0, editor.length), "a\uFFFC\uFFFCb")
            const html = editor.getFormattedText(0, editor.length)
            const pictures = []
            const picture = /src="\/images\/emoji\/([^"]*)"/g
            for (let match = picture.exec(html); match !== null; match = picture.exec(html))
                pictures.push(match[1])
            compare(pictures, ["1f44d.svg#1f44d", "2764.svg#2764-fe0f"])
            keyClick(Qt.Key_Escape)
            tryVerify(() => !popup.visible, 10000, "Escape closes the picker")
            verify(editor.activeFocus, "the field has the focus again")
            editor.text = ""
        }

        // The reply being written above the field, a visibility and two files below it.
        function test_thePicture() {
            openRoom(roomNamed("Planning"))
            tryVerify(() => Manager.roomService.getMessage("room-planning-2") !== null, 20000,
                      "the room's messages are loaded")
            Manager.roomService.markMessageAsReply(Manager.roomService.getMessage("room-planning-2"))
            room.addExpiryToNextMessage(new Date(0), new Date(0), 5400)
            for (const file of ["images/square.svg", "platform/two-screens.json"])
                verify(room.addAttachmentToNextMessage(sample(file)), file + " is attached")
            tryVerify(() => child("replyPreview").visible && child("expirySettingsInfoItem").visible
                      && chipTexts().length === 2, 10000, "the preview and three chips show")
            const composer = child("chatMessageItem")
            tryCompare(composer, "height", Math.max(composer.minHeight, child("messageTextEdit").contentHeight + 30
                                                    + child("chatFunctionsRow").height
                                                    + child("replyPreview").wholeHeight))
            const picture = Pictures.compare(composer, "chat-composer-tools")
            verify(picture === "", picture)
        }

        function test_eachFileHasAChipAndItsCrossRemovesOnlyIt() {
            const files = ["images/square.svg", "images/wide.svg", "platform/two-screens.json"]
            for (const file of files)
                verify(room.addAttachmentToNextMessage(sample(file)), file + " is attached")
            tryCompare(page, "activeRoom", room)
            tryVerify(() => chipTexts().length === 3, 10000, "three chips")
            compare(chipTexts(), ["square.svg", "wide.svg", "two-screens.json"])
            const second = chips().find(chip => chip.objectName === "attachment_1")
            // The row places its items on its next layout pass.
            tryVerify(() => second.x > 0 || second.y > 0, 10000, "the second chip has its place in the row")
            mouseClick(findChild(second, "messageSettingInfoItemClose"))
            tryVerify(() => chipTexts().length === 2, 10000,
                      "two chips after the cross, not " + chipTexts() + " over " + room.attachmentsToNextMessage)
            compare(chipTexts(), ["square.svg", "two-screens.json"])
            compare(room.attachmentsToNextMessage, ["square.svg", "two-screens.json"])
        }

        function test_aVisibilityIsSetShownAndRemoved() {
            const clock = child("addMesssageExpireButton")
            const chip = child("expirySettingsInfoItem")
            // The buttons stand on one line, as high as the chip.
            tryCompare(child("chatFunctionsRow"), "height", chip.implicitHeight)
            verify(clock.visible)
            verify(!chip.visible)
            mouseClick(clock)
            tryVerify(() => findChild(page, "addMessageExpiryPage") !== null, 10000, "the expiry panel is open")
            const panel = findChild(page, "addMessageExpiryPage")
            panel.setDuration(1, 30)
            mouseClick(findChild(panel, "applyButton"))
            tryVerify(() => room.nextMessageExpiry !== null, 10000, "the room holds the visibility")
            compare(room.nextMessageExpiry.duration, 5400)
            compare(room.nextMessageExpiry.fromDate, 0)
            compare(room.nextMessageExpiry.toDate, 0)
            tryVerify(() => findChild(page, "addMessageExpiryPage") === null, 10000, "the panel closed")
            verify(!clock.visible)
            verify(chip.visible)
            compare(chip.text, room.nextMessageExpiry.getInfoShortText())
            verify(chip.text !== "")
            mouseClick(findChild(chip, "messageSettingInfoItemClose"))
            tryVerify(() => room.nextMessageExpiry === null, 10000, "the visibility is removed")
            verify(clock.visible)
            verify(!chip.visible)
        }
    }
}
