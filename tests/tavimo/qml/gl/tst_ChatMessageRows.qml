import QtQuick
import QtTest
import MessageTypes
import MessageStates
import MessageExpiryStates
import "qrc:/qml"
import "qrc:/qml/components"

// The message list's rows over entries made here: the message of an entry is a stand-in with
// the properties and signals of the program's message objects; the stand-in manager holds the
// message list and open room a case sets.
Item {
    id: frame
    width: 700
    height: 600

    // The names of the window that the rows reach through their surroundings.
    Item {
        id: linkPreview
        property string hoverLink
    }

    // The active room's message list: records each selection click.
    QtObject {
        id: messageList
        property var clicks: []
        function onSelectClicked(id, modifiers) {
            clicks = clicks.concat([{ id: id, modifiers: modifiers }])
        }
    }

    QtObject {
        id: activeRoom
        property string editId
    }

    Component {
        id: rowOf
        ChatMessageItem {
            width: frame.width
            maxWidth: 440
        }
    }

    // Rows made and dropped at once, as a list model's reset does.
    Repeater {
        id: repeatedRows
        delegate: ChatMessageItem {
            required property var modelData
            width: frame.width
            maxWidth: 440
            messageModel: modelData
        }
    }

    Component {
        id: genericDividerOf
        ChatGenericDivider {
            width: frame.width
            dividerText: "Planning"
        }
    }

    Component {
        id: placeholderOf
        EmptyChatPlaceholder {
            message: "No messages here yet"
        }
    }

    TestCase {
        id: testCase
        name: "ChatMessageRows"
        when: windowShown

        function init() {
            Manager.reset()
            messageList.clicks = []
            activeRoom.editId = ""
            linkPreview.hoverLink = ""
            Manager.messageList = messageList
            Manager.activeRoom = activeRoom
        }

        function message(properties) {
            return MessageStandIns.make(Object.assign({ sendTimestamp: new Date(2024, 4, 1, 13, 45, 10) },
                                                      properties ?? {}))
        }

        function entry(properties) {
            return Object.assign({ messageType: MessageTypes.NORMAL, id: "m1", senderId: "ann@example.org",
                                   senderName: "Ann Tester", roomId: "r1", selected: false,
                                   timestamp: new Date(2024, 4, 1, 13, 45, 10), date: new Date(2024, 4, 1) },
                                 properties)
        }

        function row(properties, rowProperties) {
            return createTemporaryObject(rowOf, frame,
                                         Object.assign({ messageModel: entry(properties) }, rowProperties ?? {}))
        }

        function normalRow(messageProperties, rowProperties) {
            return row({ data: message(messageProperties) }, rowProperties)
        }

        function loaded(item) {
            return findChild(item, "loader").item
        }

        // What a bubble leaves for the next turn of the event loop is dropped with it.
        function test_aRowDroppedInTheTurnItWasMadeLeavesNothingToRun() {
            repeatedRows.model = [entry({ data: message() })]
            compare(repeatedRows.count, 1)
            repeatedRows.model = []
            wait(100)
            compare(repeatedRows.count, 0)
        }

        function test_aGenericDividerIsThirtyHigherThanItsText() {
            const divider = createTemporaryObject(genericDividerOf, frame)
            const text = findChild(divider, "dividerTextField")
            compare(divider.height, text.height + 30)
            // The colours of the dashboard's section headers, which set none.
            compare(text.color, Theme.defaultColor60)
            compare(divider.dividerColor, Theme.grey)
        }

        function test_dateDividers_data() {
            return [
                { tag: "date", newMessages: false, text: "Wednesday, May 1, 2024", color: Theme.defaultColor60,
                  line: Theme.grey },
                { tag: "first new message", newMessages: true, text: "first new message", color: Theme.activeColor,
                  line: Theme.activeColor },
            ]
        }
        function test_dateDividers(data) {
            const type = data.newMessages ? MessageTypes.NEW_MESSAGES_DIVIDER : MessageTypes.DATE_DIVIDER
            const item = row({ messageType: type })
            const divider = loaded(item)
            const text = findChild(divider, "dividerTextField")
            compare(text.text, data.text)
            compare(divider.textColor, data.color)
            compare(divider.dividerColor, data.line)
            // Nothing below its text, and the row's whole width.
            compare(divider.height, text.height + 10)
            compare(divider.width, frame.width)
            compare(item.height, divider.height)
        }

        function test_informationSentences_data() {
            return [
                { tag: "title cleared", row: { messageType: MessageTypes.SUBJECT_CHANGE, newSubject: "" },
                  text: "Conversation title was cleared", icon: "info-blue.svg" },
                { tag: "title changed", row: { messageType: MessageTypes.SUBJECT_CHANGE, newSubject: "Lunch" },
                  text: "Conversation title was changed to Lunch", icon: "info-blue.svg" },
                { tag: "left", row: { messageType: MessageTypes.PARTICIPANT_LEFT, leavingParticipantName: "Bob Demo" },
                  text: "Bob Demo left the conversation", icon: "participant-left.svg" },
                { tag: "joined in the dashboard",
                  row: { messageType: MessageTypes.PARTICIPANT_JOINED, joiningParticipantName: "Cid Demo" },
                  dashboard: true, text: "Cid Demo joined the conversation Planning", icon: "participant-joined.svg" },
                { tag: "left in the dashboard, room unknown",
                  row: { messageType: MessageTypes.PARTICIPANT_LEFT, leavingParticipantName: "Bob Demo", roomId: "gone" },
                  dashboard: true, text: "Bob Demo left the conversation", icon: "participant-left.svg" },
            ]
        }
        function test_informationSentences(data) {
            Manager.rooms = { r1: Qt.createQmlObject("import QtQml; QtObject { property string subject: 'Planning' }",
                                                     testCase) }
            const info = loaded(row(data.row, { dashboardView: data.dashboard === true }))
            compare(findChild(info, "mainText").text, data.text)
            verify(findChild(info, "infoIcon").source.toString().endsWith(data.icon))
            compare(findChild(info, "sendTime").text, "13:45")
        }

        function test_theInformationBoxFitsIconAndText() {
            const item = row({ messageType: MessageTypes.PARTICIPANT_JOINED, joiningParticipantName: "Cid Demo" })
            const info = loaded(item)
            const box = findChild(info, "messageItem")
            const icon = findChild(info, "infoIcon")
            const text = findChild(info, "mainText")
            const time = findChild(info, "sendTime")
            tryCompare(icon, "status", Image.Ready)
            compare(icon.width, 32)
            compare(box.width, icon.width + text.width + 53)
            compare(box.height, text.height + 26)
            compare(time.x + time.width, box.x + box.width)
            compare(box.y, time.height)
            // Centred at its own width in the chat.
            compare(Math.round(info.mapToItem(item, 0, 0).x + info.width / 2), item.width / 2)
        }

        function test_theRowPlacesItsContent_data() {
            return [
                { tag: "bubble", row: { messageType: MessageTypes.NORMAL, data: null }, x: 0, fullWidth: true },
                { tag: "divider", row: { messageType: MessageTypes.DATE_DIVIDER }, x: 0, fullWidth: true },
                { tag: "information in the dashboard",
                  row: { messageType: MessageTypes.SUBJECT_CHANGE, newSubject: "x" }, dashboard: true, x: 0,
                  fullWidth: false },
            ]
        }
        function test_theRowPlacesItsContent(data) {
            if (data.row.data === null)
                data.row.data = message()
            const item = row(data.row, { dashboardView: data.dashboard === true })
            const content = loaded(item)
            compare(content.x, data.x)
            compare(content.width === item.width, data.fullWidth)
        }

        // Unknown types are logged as errors, which a Quick Test cannot expect.
        function test_rowsWithoutContentAreEmpty_data() {
            return [
                { tag: "no type", row: { messageType: undefined } },
                { tag: "gap", row: { messageType: MessageTypes.GAP } },
                { tag: "undecryptable in the dashboard", row: { messageType: MessageTypes.UNDECRYPTABLE },
                  dashboard: true },
            ]
        }
        function test_rowsWithoutContentAreEmpty(data) {
            const item = row(data.row, { dashboardView: data.dashboard === true })
            compare(loaded(item), null)
            compare(item.height, 0)
        }

        // The click's own modifiers reach the list: it alone decides what they select.
        function test_aClickOnTheRowSelectsWithItsModifiers_data() {
            return [
                { tag: "plain", modifiers: Qt.NoModifier },
                { tag: "ctrl", modifiers: Qt.ControlModifier },
                { tag: "shift", modifiers: Qt.ShiftModifier },
            ]
        }
        function test_aClickOnTheRowSelectsWithItsModifiers(data) {
            const item = row({ messageType: MessageTypes.SUBJECT_CHANGE, newSubject: "x", id: "s7" })
            const background = findChild(item, "background")
            // Beside the centred information box, where nothing else takes the click.
            mouseClick(background, 2, background.height / 2, Qt.LeftButton, data.modifiers)
            compare(messageList.clicks.length, 1)
            compare(messageList.clicks[0].id, "s7")
            compare(messageList.clicks[0].modifiers, data.modifiers)
        }

        function test_aClickOnTheBubbleOutsideItsTextSelects() {
            const item = normalRow({})
            const bubble = findChild(item, "textBubble")
            mouseClick(bubble, bubble.width - 2, 2, Qt.LeftButton, Qt.ControlModifier)
            compare(messageList.clicks.length, 1)
            compare(messageList.clicks[0].modifiers, Qt.ControlModifier)
        }

        function test_theSelectionColourFollowsTheRole() {
            const item = row({ messageType: MessageTypes.SUBJECT_CHANGE, newSubject: "x", selected: true })
            const background = findChild(item, "background")
            compare(background.color, Theme.selected)
            // Only behind the centred information block.
            compare(background.width, loaded(item).width)
            const normal = normalRow({}, {})
            normal.messageModel = Object.assign({}, normal.messageModel, { selected: true })
            compare(findChild(normal, "background").color, Theme.selected)
            compare(findChild(normal, "background").width, normal.width)
        }

        function blinkOf(item) {
            return findChild(item, "background").resources[0]
        }

        function test_anAttentionRequestBlinksOnce() {
            const shown = message()
            const item = row({ data: shown })
            const blink = blinkOf(item)
            let starts = 0
            blink.runningChanged.connect(() => { if (blink.running) ++starts })
            shown.requestAttention()
            tryCompare(blink, "running", false, 5000)
            wait(100)
            compare(starts, 1)
            compare(shown.acknowledged, 1)
            verify(!shown.attentionRequested)
        }

        function test_aRequestBeforeTheRowExistsBlinksItOnceMade() {
            const shown = message()
            shown.requestAttention()
            wait(50)
            const item = row({ data: shown })
            const blink = blinkOf(item)
            tryVerify(() => shown.acknowledged === 1, 5000, "the new row acknowledged the request")
            verify(blink.running)
            tryCompare(blink, "running", false, 5000)
            wait(100)
            compare(shown.acknowledged, 1)
        }

        function test_aDestroyedBubbleLeavesNoConnection() {
            const shown = message()
            const item = row({ data: shown })
            verify(SignalProbe.isConnected(shown, "RecentEdit()"))
            verify(SignalProbe.isConnected(Manager, "MessageExpiryChanged(QString)"))
            verify(SignalProbe.isConnected(Manager, "mentionsUpdated()"))
            item.destroy()
            tryVerify(() => !SignalProbe.isConnected(shown, "RecentEdit()"), 5000, "the message's edit signal is free")
            verify(!SignalProbe.isConnected(Manager, "MessageExpiryChanged(QString)"))
            verify(!SignalProbe.isConnected(Manager, "mentionsUpdated()"))
        }

        function test_aRecentEditBlinksTheRow() {
            const shown = message()
            const item = row({ data: shown })
            shown.RecentEdit()
            verify(blinkOf(item).running)
        }

        // Edits after the row was made change the text's size and whether the bubble shows.
        function test_theTextFollowsTheMessage() {
            const shown = message({ text: "Hello" })
            const item = row({ data: shown, text: "Hello" })
            const text = findChild(item, "messageText")
            compare(text.font.pixelSize, 16)
            shown.text = "😀"
            compare(text.font.pixelSize, 36)
            shown.text = ""
            verify(!findChild(item, "textBubble").visible)
            shown.text = "<i>This message has been deleted</i>"
            shown.status = MessageStates.DELETED
            verify(findChild(item, "textBubble").visible)
            compare(text.font.pixelSize, 12)
        }

        function test_aShortTextStillHasAWideBubble() {
            const item = normalRow({ text: "Hi" })
            compare(findChild(item, "textBubble").width, 200)
            const wide = normalRow({ text: "word ".repeat(200) })
            compare(findChild(wide, "messageText").width, 440)
            compare(findChild(wide, "textBubble").width, 440 + 16)
        }

        function test_sendStates_data() {
            return [
                { tag: "pending", status: MessageStates.PENDING, text: "Sending", spinner: true, bold: false },
                { tag: "sent", status: MessageStates.OK, text: "Sent", spinner: false, bold: false },
                { tag: "failed", status: MessageStates.FAILED, text: "ERROR", spinner: false, bold: true },
                { tag: "deleted", status: MessageStates.DELETED, text: "Deleted", spinner: false, bold: false },
            ]
        }
        function test_sendStates(data) {
            const item = normalRow({ isSenderMe: true, status: data.status })
            const status = findChild(item, "sendStatus")
            const spinner = findChild(item, "spinnerContainer")
            compare(status.text, data.text)
            compare(status.font.bold, data.bold)
            compare(spinner.visible, data.spinner)
            compare(spinner.width, data.spinner ? spinner.height + 5 : 0)
            compare(status.x, spinner.width)
            verify(!findChild(item, "senderName").visible)
        }

        function test_aPendingMessageTurningSentLosesItsSpinner() {
            const shown = message({ isSenderMe: true, status: MessageStates.PENDING })
            const item = row({ data: shown })
            shown.status = MessageStates.OK
            compare(findChild(item, "sendStatus").text, "Sent")
            compare(findChild(item, "spinnerContainer").width, 0)
        }

        // Every step of the turn wakes the program: nobody sees it in a hidden window.
        function test_thePendingSpinnerTurnsOnlyInAShownWindow() {
            const shown = message({ isSenderMe: true, status: MessageStates.PENDING })
            const item = row({ data: shown })
            const turn = findChild(item, "spinnerTurn")
            verify(turn.running)
            const window = frame.Window.window
            window.hide()
            verify(!turn.running, "the spinner turns in a hidden window")
            window.show()
            window.requestActivate()
            tryVerify(() => frame.Window.active, 10000, "the test window is active again")
            verify(turn.running)
            shown.status = MessageStates.OK
            verify(!turn.running, "the spinner of a sent message turns on")
        }

        function test_anEditedMessageShowsBothTimes() {
            const shown = message({})
            const item = row({ data: shown })
            const time = findChild(item, "sendTime")
            compare(time.text, "13:45")
            shown.lastTimestamp = new Date(2024, 4, 1, 14, 2, 0)
            shown.isEdited = true
            compare(time.text, "Edited 14:02")
            mouseClick(findChild(item, "sendTimeArea"))
            compare(Manager.clipboardText, "Sent:\t2024-05-01T13:45:10+01:00\nEdited:\t2024-05-01T14:02:00+01:00")
        }

        function test_theTimeAloneOfAMessageNeverEdited() {
            const item = normalRow({ sendTimestamp: new Date(2024, 0, 9, 8, 5, 0) })
            mouseClick(findChild(item, "sendTimeArea"))
            compare(Manager.clipboardText, "2024-01-09T08:05:00+00:00")
        }

        // The visibility window of a message, arriving and changing after the row was made.
        function test_theExpiryHeaderFollowsTheMessage() {
            const shown = message({})
            const item = row({ data: shown, hasExpiry: false, expiryInfoText: "" })
            const header = findChild(item, "expiryItem")
            const read = findChild(item, "readTextButton")
            verify(!header.visible)
            verify(!findChild(item, "textBubbleBackground").layer.enabled)
            shown.hasExpiry = true
            shown.expiryState = MessageExpiryStates.NOTOPENED
            shown.expiryInfoText = "Visible for 1 hours and 0 minutes"
            shown.text = "This message is currently locked"
            Manager.MessageExpiryChanged("another")
            verify(!header.visible)
            Manager.MessageExpiryChanged("m1")
            verify(header.visible)
            compare(findChild(item, "expiryInfoText").text, "Visible for 1 hours and 0 minutes")
            verify(findChild(item, "textBubbleBackground").layer.enabled)
            verify(read.visible)
            // The bubble's positioners lay the header out before the next frame.
            waitForRendering(item)
            mouseClick(read)
            compare(Manager.expiryStarted, ["m1"])
            shown.expiryState = MessageExpiryStates.VISIBLE
            Manager.MessageExpiryChanged("m1")
            verify(!read.visible)
        }

        function test_ownMessagesHaveNoReadButton() {
            const item = normalRow({ isSenderMe: true, hasExpiry: true, expiryState: MessageExpiryStates.NOTOPENED,
                                     expiryInfoText: "Visible until 2/05 10:00" })
            verify(findChild(item, "expiryItem").visible)
            verify(!findChild(item, "readTextButton").visible)
        }

        function test_theTextHidesWhileEditedInPlace() {
            const item = normalRow({})
            verify(findChild(item, "textScrollWrap").visible)
            activeRoom.editId = "m1"
            verify(!findChild(item, "textScrollWrap").visible)
        }

        function test_hoveredLinksShowInThePreviewMentionsDoNot() {
            const text = findChild(normalRow({}), "messageText")
            text.linkHovered("https://example.org/a")
            compare(linkPreview.hoverLink, "https://example.org/a")
            text.linkHovered("")
            compare(linkPreview.hoverLink, "")
            text.linkHovered("participant://ann@example.org")
            compare(linkPreview.hoverLink, "")
        }

        function test_ownMessagesStandAtTheRightOthersAtTheLeft() {
            const own = normalRow({ isSenderMe: true })
            const avatar = findChild(own, "avatar")
            compare(avatar.mapToItem(own, 0, 0).x + avatar.width, own.width - 4)
            const others = normalRow({})
            compare(findChild(others, "avatar").mapToItem(others, 0, 0).x, 4)
            verify(findChild(others, "senderName").visible)
            compare(findChild(others, "senderName").text, "Ann Tester")
        }

        function test_theEmptyRoomPlaceholderFitsItsMessage() {
            const placeholder = createTemporaryObject(placeholderOf, frame)
            const text = findChild(placeholder, "placeholderText")
            compare(placeholder.width, 20 + 24 + 20 + text.width + 20)
            compare(placeholder.height, 20 + Math.max(24, text.height) + 20)
        }
    }
}
