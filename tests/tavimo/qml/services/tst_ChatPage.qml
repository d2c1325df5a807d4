import QtQuick
import QtTest
import "qrc:/qml/pages"

// The chat page over the real room service: "Planning" holds Bob's three unread messages from
// the engine's database; further rooms are stored by the cases that need them.
Item {
    id: frame
    width: 800
    height: 600

    Component {
        id: pageComponent

        ChatPage {}
    }

    // Stands in for the call service: a call can be running, video calls can be possible.
    QtObject {
        id: calls

        property var activeCall: null
        property bool video: true
        property var started: []

        function canMakeVideoCall() {
            return video
        }

        function startGroupCall(ids, withVideo) {
            started.push({ ids: ids, withVideo: withVideo })
        }
    }

    SignalSpy {
        id: exports
        target: Manager.roomService
        signalName: "ExportFinished"
    }

    TestCase {
        id: test
        name: "ChatPage"
        when: windowShown

        property var page: null

        function roomNamed(subject) {
            return Manager.roomService.roomList.find(room => room.subject === subject) ?? null
        }

        function storedRoom(id, subject, members, messages, unread) {
            Manager.storeRoom(id, subject, members, messages, unread ?? 0)
            Manager.roomService.searchForNewRooms()
            tryVerify(() => roomNamed(subject) !== null, 60000, "the stored room " + subject + " is listed")
            return roomNamed(subject)
        }

        // The page of the room, opened as the router opens it, its messages loaded.
        function openPage(room, size) {
            Manager.router.OpenRoom(room)
            compare(Manager.roomService.activeRoom, room)
            page = createTemporaryObject(pageComponent, frame,
                                         { activeRoom: room, width: frame.width, height: size?.height ?? frame.height })
            verify(page, "the page was made")
            return page
        }

        function menuEntry(name) {
            const found = findChild(child("exportPopup").contentItem, name)
            verify(found, "the export menu has " + name)
            return found
        }

        function child(name) {
            const found = findChild(page, name)
            verify(found, "the page has " + name)
            return found
        }

        function rowCountAtLeast(count) {
            tryVerify(() => child("messageListview").count >= count, 60000, count + " rows are listed")
        }

        function settledList() {
            const list = child("messageListview")
            tryVerify(() => !list.moving && !list.flicking, 10000, "the list stands still")
            return list
        }

        // A room with Bob, who has a device that takes messages: its composer shows.
        function writableRoom() {
            return roomNamed("Writable") ?? storedRoom("room-writable", "Writable", ["bob@example.org"], 2)
        }

        function initTestCase() {
            Manager.callService = calls
            Manager.storeMessagingDevice("bob@example.org")
            tryVerify(() => roomNamed("Planning") !== null, 60000, "Planning is listed")
            tryVerify(() => frame.Window.active, 10000, "the test window is active")
        }

        function cleanup() {
            frame.Window.window.show()
            frame.Window.window.requestActivate()
            tryVerify(() => frame.Window.active, 10000, "the test window is active again")
            calls.activeCall = null
            calls.video = true
            calls.started = []
            exports.clear()
        }

        function test_bobsMessagesShowNewestAtTheBottom() {
            openPage(roomNamed("Planning"))
            rowCountAtLeast(3)
            const list = child("messageListview")
            const newest = child("chatMessageItem_0")
            compare(newest.messageModel.text, "message 2")
            compare(newest.width, list.width)
            verify(!child("emptyChatPlaceholder").visible)
            // Few rows stand at the top of the list area, the newest lowest.
            compare(list.y, 10)
            compare(list.height, list.contentHeight)
            verify(list.atYEnd)
            const older = child("chatMessageItem_1")
            verify(older.mapToItem(list, 0, 0).y < newest.mapToItem(list, 0, 0).y)
        }

        // Read marking: 2 s at the newest message in the active window; scrolling away or
        // another window stops the timer, coming back starts the 2 s again. While the page can
        // mark read, the service handles this room's arrivals quietly.
        function test_theReadTimerFollowsTheViewAndTheWindow() {
            const room = storedRoom("room-unread", "Unread", ["bob@example.org"], 0, 20)
            verify(room.isUnread)
            // Small enough that the messages do not fit.
            openPage(room, { height: 300 })
            rowCountAtLeast(8)
            const list = settledList()
            const timer = findChild(page, "readTimer")
            tryVerify(() => list.contentHeight > list.height, 10000,
                      "the rows overflow the list: " + list.contentHeight + " in " + list.height + ", page "
                      + page.height)
            tryVerify(() => list.atYEnd, 10000, "the list opens at its newest message")
            verify(page.canTriggerRead)
            verify(Manager.roomService.supressActiveRoomNotifications)
            verify(timer.running)

            list.contentY -= 30
            verify(!list.atYEnd)
            verify(!page.canTriggerRead)
            verify(!timer.running)
            verify(!Manager.roomService.supressActiveRoomNotifications)

            list.positionViewAtBeginning()
            verify(timer.running)
            // The user turns to another window: this one loses the activation.
            frame.Window.window.hide()
            tryVerify(() => !frame.Window.active, 10000, "the window is no longer active")
            verify(!timer.running)
            verify(room.isUnread)
            verify(!Manager.roomService.supressActiveRoomNotifications)

            frame.Window.window.show()
            frame.Window.window.requestActivate()
            tryVerify(() => frame.Window.active, 10000, "the test window is active again")
            verify(timer.running)
            tryVerify(() => !room.isUnread, 20000, "the room is marked read")
            verify(!timer.running)
        }

        function test_scrollToBottomFadesInAndSnapsToTheNewestMessage() {
            const room = storedRoom("room-long", "Long", ["bob@example.org"], 30)
            // Tall enough that a screenful of bubbles asks for more rows than the view jumps over.
            openPage(room, { height: 1400 })
            rowCountAtLeast(12)
            const list = settledList()
            const button = child("bottomScroll")
            tryVerify(() => list.atYEnd, 10000, "the list opens at its newest message")
            verify(!button.enabled)
            compare(button.opacity, 0)
            list.positionViewAtIndex(10, ListView.Beginning)
            verify(list.bottomApproxMessageIndex >= 5, list.bottomApproxMessageIndex)
            verify(button.enabled)
            tryCompare(button, "opacity", 1, 5000)
            mouseClick(button)
            tryVerify(() => list.atYEnd, 5000, "the list is back at its newest message")
            tryVerify(() => !button.enabled, 5000, "the button goes")
            const newest = child("chatMessageItem_0")
            compare(newest.mapToItem(list, 0, 0).y + newest.height, list.height)
        }

        function test_theDraftComesBackAsTypedWithoutBeingRewritten() {
            const room = roomNamed("Carl")
            openPage(room)
            const field = child("messageTextEdit")
            field.forceActiveFocus()
            keyClick(Qt.Key_A)
            const typed = "<b>bold</b> & <i>"
            for (const character of typed)
                keyClick(character)
            compare(field.getText(0, field.length), "a" + typed)
            verify(room.hasDraft)
            const stored = room.draftText
            page.destroy()
            wait(0)

            const drafts = signalSpy.createObject(test, { target: room, signalName: "DraftUpdated" })
            openPage(room)
            const restored = child("messageTextEdit")
            compare(restored.getText(0, restored.length), "a" + typed)
            // Nothing was rendered as mark-up: no bold, no italic characters.
            verify(!restored.text.includes("font-weight:700") && !restored.text.includes("font-style:italic"),
                   restored.text)
            compare(restored.cursorPosition, restored.length)
            compare(drafts.count, 0)
            compare(room.draftText, stored)
            restored.text = ""
            tryVerify(() => !room.hasDraft, 5000, "the emptied field leaves no draft")
        }

        function test_sendingTakesTheDraftBeforeEmptyingTheField() {
            const room = roomNamed("Carl")
            openPage(room)
            const field = child("messageTextEdit")
            const send = child("sendMessageButton")
            verify(!send.enabled)
            field.forceActiveFocus()
            keyClick(Qt.Key_H)
            keyClick(Qt.Key_I)
            verify(send.enabled)
            const rows = child("messageListview").count
            keyClick(Qt.Key_Return)
            compare(field.length, 0)
            verify(!room.hasDraft)
            verify(!send.enabled)
            tryVerify(() => child("messageListview").count > rows, 10000, "the sent message is listed")
            tryVerify(() => findChild(page, "chatMessageItem_0")?.messageModel.text === "hi", 10000,
                      "the newest row is the sent message")
        }

        function test_theComposerGrowsTo500PixelsAndThenScrolls() {
            openPage(writableRoom())
            verify(child("chatMessageItem").visible)
            const box = child("chatMessageItem")
            const field = child("messageTextEdit")
            compare(box.height, 88)
            field.text = "line<br>".repeat(8)
            tryVerify(() => box.height > 88, 5000, "the composer grows")
            verify(box.height < 500)
            const grown = Pictures.compare(page, "chat-page-grown-composer")
            field.text = "line<br>".repeat(60)
            tryCompare(box, "height", 500, 5000)
            field.text = ""
            tryCompare(box, "height", 88, 5000)
            verify(grown === "", grown)
        }

        function test_theTypingBubbleRisesAboveTheComposer() {
            openPage(writableRoom())
            const bubble = child("typingPopup")
            const box = child("chatMessageItem")
            compare(bubble.y, box.y)
            Manager.roomService.ComposeUpdated("Bob Tester is typing...")
            tryCompare(bubble, "y", box.y - 26, 5000)
            compare(child("isTyping").text, "Bob Tester is typing...")
            const picture = Pictures.compare(page, "chat-page-typing")
            Manager.roomService.ComposeUpdated("")
            tryCompare(bubble, "y", box.y, 5000)
            verify(picture === "", picture)
        }

        // A peer's name in the typing line is text, never mark-up.
        function test_theTypingLineShowsMarkupAsText() {
            openPage(roomNamed("Planning"))
            Manager.roomService.ComposeUpdated("<img src='http://127.0.0.1:9/x.png'> &amp; is typing...")
            const line = child("isTyping")
            compare(line.textFormat, Text.PlainText)
            compare(line.text, "<img src='http://127.0.0.1:9/x.png'> &amp; is typing...")
            Manager.roomService.ComposeUpdated("")
        }

        function test_aReadOnlyRoomShowsTheBarInsteadOfTheComposer() {
            const room = storedRoom("room-gone", "Gone", ["gone@example.org"], 2)
            openPage(room)
            tryVerify(() => room.isReadOnly, 10000, "the room is read-only")
            const bar = child("readOnly")
            const main = child("mainItem")
            verify(bar.visible)
            verify(!child("chatMessageItem").visible)
            compare(bar.y + bar.height, main.height - 16)
            compare(child("messageListViewClipWrap").height, main.height - 88)
            verify(!child("callButton").visible)
            verify(!child("callVideoButton").visible)
            verify(child("exportButton").visible && child("infoButton").visible)
            rowCountAtLeast(2)
            const picture = Pictures.compare(page, "chat-page-read-only")
            verify(picture === "", picture)
        }

        // The room goes before its page does: the page's leaving reads nothing of it.
        function test_aDeletedRoomsPageLeavesWithoutReadingTheRoom() {
            const room = storedRoom("room-doomed", "Doomed", ["bob@example.org"], 3)
            openPage(room)
            rowCountAtLeast(3)
            failOnWarning(/of null/)
            failOnWarning(/of undefined/)
            Manager.roomService.deleteActiveRoom()
            tryVerify(() => roomNamed("Doomed") === null, 60000, "the deleted room is no longer listed")
            // A room's view that has gone reads as an object without properties.
            tryVerify(() => page.activeRoom.roomId === undefined, 60000, "the deleted room's view is gone")
            page.destroy()
            tryVerify(() => findChild(frame, "chatRoot") === null, 10000, "the page has gone")
        }

        // The rows shown while the page leaves a room that has gone read it as null.
        function test_theRowsReadNoRoomOnceThePageHasNone() {
            openPage(roomNamed("Planning"))
            rowCountAtLeast(3)
            failOnWarning(/of null/)
            page.activeRoom = null
            compare(child("chatMessageItem_0").supressReadBy, true)
        }

        function test_anEmptyRoomShowsThePlaceholder_data() {
            return [ { tag: "stored", created: true, text: "No message has been received yet",
                       picture: "chat-page-empty" },
                     { tag: "not created yet", created: false, text: "Type your first message to create the room" } ]
        }
        function test_anEmptyRoomShowsThePlaceholder(data) {
            const room = data.created ? storedRoom("room-quiet", "Quiet", ["bob@example.org"], 0)
                                      : Manager.roomService.createRoomFromParticipants(["dan@example.org"], "Fresh")
            verify(room)
            compare(room.isNotCreated, !data.created)
            openPage(room)
            const placeholder = child("emptyChatPlaceholder")
            verify(placeholder.visible)
            compare(placeholder.message, data.text)
            compare(placeholder.y, 50)
            compare(child("messageTextEdit").hintText,
                    data.created ? "Type a message to Quiet" : "Type your first message to create the room")
            compare(child("roomNameItem").font.italic, !data.created)
            if (data.picture) {
                const picture = Pictures.compare(page, data.picture)
                verify(picture === "", picture)
            }
        }

        // The people here cannot be called (none is registered): the header hides both buttons.
        function test_callButtonsFollowTheRoomAndTheCallService_data() {
            return [ { tag: "members who cannot be called", subject: "Planning", voice: false },
                     { tag: "members who cannot be called, a call runs", subject: "Carl", running: true,
                       voice: false } ]
        }
        function test_callButtonsFollowTheRoomAndTheCallService(data) {
            const room = roomNamed(data.subject)
            calls.activeCall = data.running ? calls : null
            openPage(room)
            const voice = child("callButton")
            compare(voice.visible, data.voice)
            compare(voice.enabled, data.voice && !data.running)
            verify(!child("callVideoButton").visible)
            if (!voice.enabled)
                return
            voice.click()
            compare(calls.started.length, 1)
            compare(calls.started[0].ids, [])
            compare(calls.started[0].withVideo, false)
        }

        // The export's dialog, once the menu or the button asked for it.
        function exportDialog() {
            const loader = child("exportDialogLoader")
            tryVerify(() => loader.item !== null, 5000, "the export dialog is made")
            return loader.item
        }

        // What the page does on the dialog's acceptance, with the file and filter the user chose:
        // the real dialog is closed first, as the user's choice closes it.
        function acceptExport(dialog, file, filterIndex) {
            const filters = dialog.nameFilters
            dialog.reject()
            page.exportChosen({ selectedFile: file, selectedNameFilter: { index: filterIndex }, nameFilters: filters })
        }

        // Linux save dialogs hand back the name as typed: the chosen filter gives the extension.
        function test_exportWritesTheChosenFormat_data() {
            return [ { tag: "PDF/A", filter: 1, name: "planning", file: "planning.pdf", magic: "%PDF" },
                     { tag: "JSON", filter: 2, name: "planning", file: "planning.json", magic: "{" },
                     { tag: "JSON named so", filter: 2, name: "planning.JSON", file: "planning.JSON", magic: "{" },
                     { tag: "filter never touched", filter: -1, name: "planning", file: "planning.pdf",
                       magic: "%PDF" } ]
        }
        function test_exportWritesTheChosenFormat(data) {
            openPage(roomNamed("Planning"))
            rowCountAtLeast(3)
            const folder = Manager.temporaryFolder()
            child("exportButton").click()
            const dialog = exportDialog()
            compare(dialog.nameFilters, Manager.roomService.getExportFormats())
            compare(dialog.selectedNameFilter.index, 0)
            verify(/\/\d\d-\d\d-\d{4}-\d\d\.\d\d$/.test(dialog.selectedFile.toString()), dialog.selectedFile)
            const spinner = child("workingSpinner")
            verify(!spinner.visible)
            acceptExport(dialog, "file://" + folder + "/" + data.name, data.filter)
            verify(spinner.visible)
            tryCompare(child("exportDialogLoader"), "item", null, 5000)
            exports.wait(60000)
            compare(exports.signalArguments[0][0], true, exports.signalArguments[0][1])
            verify(!spinner.visible)
            verify(!child("exportFailure").visible)
            compare(Manager.fileStart(folder + "/" + data.file, data.magic.length), data.magic)
        }

        // Every step of the turn wakes the program: nobody sees it in a hidden window, nor on a
        // page that another one covers.
        function test_theExportSpinnerTurnsOnlyWhileItCanBeSeen() {
            openPage(roomNamed("Planning"))
            const turn = child("workingSpinnerTurn")
            verify(!turn.running)
            // As the start of an export shows it.
            child("workingSpinner").visible = true
            verify(turn.running)
            frame.Window.window.hide()
            verify(!turn.running, "the spinner turns in a hidden window")
            frame.Window.window.show()
            verify(turn.running)
            page.visible = false
            verify(!turn.running, "the spinner turns on a page that is not shown")
            page.visible = true
            page.hideSpinner()
            verify(!turn.running)
        }

        function test_cancellingTheExportDialogShowsNoSpinner() {
            openPage(roomNamed("Planning"))
            child("exportButton").click()
            exportDialog().reject()
            tryCompare(child("exportDialogLoader"), "item", null, 5000)
            verify(!child("workingSpinner").visible)
            compare(exports.count, 0)
        }

        function test_exportSelectedOnlyWithASelection() {
            openPage(roomNamed("Planning"))
            rowCountAtLeast(3)
            const list = Manager.roomService.messageList
            const selected = menuEntry("exportSelectedButton")
            child("toggleButton").click()
            const menu = child("exportPopup")
            tryVerify(() => menu.opened, 5000, "the export menu opens")
            verify(!selected.enabled)
            verify(menuEntry("exportAllButton").enabled && menuEntry("exportAllRoomsButton").enabled)
            compare(menuEntry("exportAllButton").width, selected.width)
            list.onSelectClicked(child("chatMessageItem_0").messageModel.id)
            verify(list.anyMessageSelected)
            verify(selected.enabled)
            selected.clicked()
            verify(page.exportingFiltered)
            tryVerify(() => !menu.visible, 5000, "the menu closes")
            exportDialog().reject()
            child("toggleButton").click()
            tryVerify(() => menu.opened, 5000, "the export menu opens again")
            menuEntry("exportAllButton").clicked()
            verify(!page.exportingFiltered)
            exportDialog().reject()
        }

        // Escape closes the menu as a press outside it does, wherever the keys were before.
        function test_escapeClosesTheExportMenu() {
            openPage(roomNamed("Planning"))
            child("toggleButton").click()
            const menu = child("exportPopup")
            tryVerify(() => menu.opened, 5000, "the export menu opens")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.visible, 5000, "Escape closes the menu")
        }

        // The service's refusals (an unknown format, a file it cannot write) come as a failed
        // end with its reason: the spinner stops and the reason shows.
        function test_aRefusedExportShowsItsMessage() {
            openPage(roomNamed("Planning"))
            const spinner = child("workingSpinner")
            spinner.visible = true
            Manager.roomService.ExportFinished(false, "The file could not be written <b>here</b>")
            verify(!spinner.visible)
            const failure = child("exportFailure")
            tryVerify(() => failure.opened, 5000, "the failure shows")
            compare(failure.text, "The file could not be written <b>here</b>")
            failure.close()
        }

        function test_theInformationButtonOpensTheSidePanel() {
            openPage(roomNamed("Planning"))
            child("infoButton").click()
            let panel = null
            tryVerify(() => (panel = findChild(page, "chatInfoPage")) !== null, 5000, "the panel opens")
            compare(panel.width, 560)
            compare(panel.height, page.height)
            compare(panel.mapToItem(page, 0, 0).x, page.width - 560)
            keyClick(Qt.Key_Escape)
            tryVerify(() => findChild(page, "chatInfoPage") === null, 5000, "Escape closes the panel")
        }

        function test_isoTimesCarryTheirOffset() {
            const when = new Date(2026, 10, 14, 9, 5, 7)
            const text = QMLHelpers.formatIsoDateTime(when)
            verify(/^2026-11-14T09:05:07[+-]\d\d:\d\d$/.test(text), text)
        }
    }

    Component {
        id: signalSpy

        SignalSpy {}
    }
}
