import QtQuick
import QtQuick.Controls
import QtTest
import MessageTypes
import MessageStates
import "qrc:/qml"
import "qrc:/qml/components"

// Acting on a message in its bubble: the action row under the pointer, editing in place, the
// reactions and the read-by row. The message is a stand-in with the properties of the
// program's messages; the stand-in manager records what the bubble asks of the room service
// and of the emoji catalogue. The chat page's names that the bubble reaches are made here.
Rectangle {
    id: frame
    width: 600
    height: 500
    color: Theme.white

    // The delegate's row in the chat's list.
    property int index: 7
    // What the editor asks of its host.
    property var activeRoom: room
    property int focusResets: 0

    function resetFocus() {
        focusResets += 1
    }

    Item {
        id: linkPreview
        property string hoverLink
    }

    QtObject {
        id: room
        property string editId
    }

    QtObject {
        id: messageListview
        property bool focus: false
        property int currentIndex: -1
    }

    QtObject {
        id: textEmojiContainer
        property int closes: 0
        function close() {
            closes += 1
        }
    }

    QtObject {
        id: emojiPickerContainer
        property var message: null
        property var openedBeside: null
        function open(item) {
            openedBeside = item
        }
    }

    QtObject {
        id: emojiPickerContent
        property bool focus: false
        property var colours: []
        function reset(fill, border, hover, variantHover) {
            colours = [fill, border, hover, variantHover]
        }
    }

    component Reaction: QtObject {
        property string emoji: "\uD83D\uDC4D"
        property int reactionCount: 1
        property bool emojiByMe: false
        property string authorsText: "Ann Tester"
    }

    component RoomObject: QtObject {
        property bool isSingleParticipantRoom: false
    }

    Component {
        id: reactionOf
        Reaction {}
    }

    Component {
        id: roomOf
        RoomObject {}
    }

    Component {
        id: rowOf
        ChatMessageItem {
            width: frame.width
            maxWidth: 440
        }
    }

    TestCase {
        id: testCase
        name: "MessageActions"
        when: windowShown

        readonly property string thumbsUp: "\uD83D\uDC4D"
        readonly property string heart: "\u2764\uFE0F"
        readonly property string party: "\uD83C\uDF89"

        function init() {
            Manager.reset()
            Manager.activeRoom = room
            Manager.rooms = { r1: roomOf.createObject(frame) }
            room.editId = ""
            frame.focusResets = 0
            messageListview.focus = false
            messageListview.currentIndex = -1
            textEmojiContainer.closes = 0
            emojiPickerContainer.message = null
            emojiPickerContainer.openedBeside = null
            emojiPickerContent.focus = false
            emojiPickerContent.colours = []
            for (const person of [{ id: "ann@example.org", initials: "AT", color: "#2f7d6d" },
                                  { id: "me@example.org", initials: "ME", color: "#8a5cb8" }]) {
                const contact = Manager.getContact(person.id)
                contact.initials = person.initials
                contact.color = person.color
            }
            mouseMove(frame, frame.width - 2, frame.height - 2)
        }

        function message(properties) {
            return MessageStandIns.make(Object.assign({ sendTimestamp: new Date(2024, 4, 1, 13, 45, 10),
                                                        text: "Are we still on for three?" }, properties ?? {}))
        }

        function reactions(list) {
            return list.map(properties => reactionOf.createObject(frame, properties))
        }

        function row(messageProperties, id, y, senderName) {
            const data = message(messageProperties)
            return createTemporaryObject(rowOf, frame, {
                y: y ?? 40,
                messageModel: { messageType: MessageTypes.NORMAL, id: id ?? "m1", roomId: "r1",
                                senderId: data.isSenderMe ? "me@example.org" : "ann@example.org",
                                senderName: senderName ?? "Ann Tester", selected: false, data: data }
            })
        }

        function bubbleOf(item) {
            return findChild(item, "loader").item
        }

        function actionRow(item) {
            return findChild(item, "actionRow")
        }

        function shownButtons(item) {
            const names = ["deleteButton", "editButton", "addEmojiButton", "replyButton"]
            return names.filter(name => findChild(item, name).visible) // qmllint disable
        }

        // The action row, brought up by resting on the text.
        function showActions(item) {
            mouseMove(findChild(item, "messageText"), 5, 5)
            tryVerify(() => actionRow(item).visible, 5000, "the action row after the rest")
            // Its buttons take their places when it is next drawn.
            waitForRendering(actionRow(item))
        }

        function click(item, name) {
            mouseClick(findChild(item, name), 12, 12)
        }

        function test_aQuickSweepHighlightsButShowsNoActions() {
            const item = row({})
            const shows = createTemporaryObject(visibleSpyOf, testCase, { target: actionRow(item) })
            mouseMove(findChild(item, "messageText"), 5, 5)
            verify(findChild(item, "messageSpaceSelectHighlight").visible)
            mouseMove(frame, frame.width - 2, frame.height - 2)
            verify(!findChild(item, "messageSpaceSelectHighlight").visible)
            wait(500)
            compare(shows.count, 0)
            verify(!actionRow(item).visible)
        }

        // From the text onto Edit and across the chips the highlight stays after every move and
        // the row never goes, without a binding loop.
        function test_theRowStaysWhileThePointerMovesWithinTheMessage() {
            failOnWarning(/Binding loop/)
            const item = row({ isSenderMe: true, isEditable: true, isDeleteable: true, readByText: "Unread",
                               reactions: reactions([{ emoji: thumbsUp }, { emoji: heart }, { emoji: party }]) })
            showActions(item)
            const shows = createTemporaryObject(visibleSpyOf, testCase, { target: actionRow(item) })
            const highlight = findChild(item, "messageSpaceSelectHighlight")
            const text = findChild(item, "messageText")
            const path = [[findChild(item, "editButton"), 12, 12], [text, 5, 5]]
            for (const emoji of [thumbsUp, heart, party, heart, thumbsUp]) {
                const chip = findChild(item, "reaction_" + emoji)
                path.push([chip, 2, chip.height / 2], [chip, chip.width / 2, chip.height / 2],
                          [chip, chip.width - 2, chip.height / 2])
            }
            path.push([text, 5, 5])
            for (const [target, x, y] of path) {
                mouseMove(target, x, y)
                verify(highlight.visible, "highlighted over " + target.objectName)
                wait(20)
                verify(highlight.visible, "still highlighted over " + target.objectName)
            }
            compare(shows.count, 0)
            verify(actionRow(item).visible)
        }

        function test_buttonsFollowOwnershipDeletionAndTheEditWindow_data() {
            return [
                { tag: "received", message: { isDeleteable: false, isEditable: false },
                  buttons: ["addEmojiButton", "replyButton"] },
                { tag: "own in its edit window", message: { isSenderMe: true, isDeleteable: true, isEditable: true },
                  buttons: ["deleteButton", "editButton", "addEmojiButton", "replyButton"] },
                { tag: "own in a room without deleting",
                  message: { isSenderMe: true, isDeleteable: false, isEditable: true },
                  buttons: ["editButton", "addEmojiButton", "replyButton"] },
                { tag: "own, deleted", message: { isSenderMe: true, status: MessageStates.DELETED,
                                                  text: "This message has been deleted" },
                  buttons: ["replyButton"] },
            ]
        }
        function test_buttonsFollowOwnershipDeletionAndTheEditWindow(data) {
            const item = row(data.message)
            showActions(item)
            compare(shownButtons(item), data.buttons)
        }

        // The header's start (an own message's state, a received one's sender) and its time
        // stay readable beside the row, also where the header is too narrow for the three; where
        // it has room, the row stands at its right edge.
        function test_theRowLeavesTheHeaderReadable_data() {
            const wide = "Yes, room 4 as usual, and bring the slides."
            const own = { isSenderMe: true, isDeleteable: true, isEditable: true }
            return [
                { tag: "own, wide", message: Object.assign({ text: wide }, own), start: "sendStatus", atTheEdge: true },
                { tag: "own", message: Object.assign({ text: "Ok" }, own), start: "sendStatus" },
                { tag: "own, edited", message: Object.assign({ text: "Ok", isEdited: true }, own), start: "sendStatus" },
                { tag: "own, sending", message: Object.assign({ text: "Ok", status: MessageStates.PENDING }, own),
                  start: "sendStatus" },
                { tag: "received, wide", message: { text: wide }, start: "senderName", atTheEdge: true },
                { tag: "received, long name", message: { text: "Ok" }, sender: "Alexandra Featherstonehaugh-Whitmore",
                  start: "senderName" },
            ]
        }
        function test_theRowLeavesTheHeaderReadable(data) {
            failOnWarning(/Binding loop/)
            const item = row(data.message, "m1", 40, data.sender)
            showActions(item)
            const header = findChild(item, "topStatusRow")
            const span = part => {
                const left = part.mapToItem(header, 0, 0).x
                return [left, left + part.width]
            }
            const start = span(findChild(item, data.start))
            const time = findChild(item, "sendTime")
            const actions = span(actionRow(item))
            verify(time.visible, "the time shown")
            verify(start[1] <= span(time)[0], "start " + start + ", time " + span(time))
            verify(span(time)[1] <= actions[0], "time " + span(time) + ", row " + actions)
            if (data.atTheEdge)
                compare(actions[1], header.width - 4)
        }

        function test_editGoesWhenTheEditWindowEndsWhileTheRowShows() {
            const item = row({ isSenderMe: true, isEditable: true })
            showActions(item)
            verify(findChild(item, "editButton").visible)
            bubbleOf(item).message.isEditable = false
            verify(!findChild(item, "editButton").visible)
            verify(actionRow(item).visible)
        }

        function test_theButtonsAct() {
            const item = row({ isSenderMe: true, isDeleteable: true })
            const data = bubbleOf(item).message
            showActions(item)
            click(item, "deleteButton")
            click(item, "replyButton")
            compare(Manager.actions, [["deleteMessage", data], ["markMessageAsReply", data]])
            click(item, "addEmojiButton")
            compare(textEmojiContainer.closes, 1)
            compare(emojiPickerContainer.openedBeside, findChild(item, "addEmojiButton"))
            compare(emojiPickerContainer.message, data)
            verify(emojiPickerContent.focus)
            compare(emojiPickerContent.colours, [Theme.white, Theme.defaultColor, Theme.defaultColor25,
                                                 Theme.defaultColor60])
        }

        function test_editOnASecondMessageMovesTheEditor() {
            const first = row({ isSenderMe: true, isEditable: true, text: "First" }, "m1", 20)
            const second = row({ isSenderMe: true, isEditable: true, text: "Second" }, "m2", 220)
            showActions(first)
            click(first, "editButton")
            compare(room.editId, "m1")
            verify(findChild(first, "editMessageText"))
            verify(!findChild(first, "textScrollWrap").visible)
            compare(messageListview.currentIndex, frame.index)
            verify(messageListview.focus)
            showActions(second)
            click(second, "editButton")
            compare(room.editId, "m2")
            compare(findChild(first, "editMessageTextLoader").item, null)
            verify(findChild(first, "textScrollWrap").visible)
            const editor = findChild(second, "editMessageText")
            verify(editor)
            compare(editor.getText(0, editor.length), "Second")
            compare(editor.cursorPosition, editor.length)
        }

        function test_enterSavesEscapeAndCancelLeave_data() {
            return [
                { tag: "Enter", key: Qt.Key_Return, saved: ["Second thoughts"], resets: 1 },
                { tag: "Escape", key: Qt.Key_Escape, saved: [], resets: 1 },
                { tag: "Save", button: "commitEditButton", saved: ["Second thoughts"], resets: 1 },
                { tag: "Cancel", button: "cancelEditButton", saved: [], resets: 0 },
            ]
        }
        function test_enterSavesEscapeAndCancelLeave(data) {
            const item = row({ isSenderMe: true, isEditable: true, text: "Second" })
            room.editId = "m1"
            const editor = findChild(item, "editMessageText")
            tryVerify(() => editor.activeFocus, 5000, "the editor's focus")
            keyClick(Qt.Key_Space)
            for (const letter of "thoughts")
                keyClick(letter)
            if (data.key)
                keyClick(data.key)
            else
                mouseClick(findChild(item, data.button))
            compare(room.editId, "")
            const saved = bubbleOf(item).message.savedEdits
            compare(saved.length, data.saved.length)
            if (saved.length > 0)
                verify(saved[0].includes(data.saved[0]), saved[0])
            compare(frame.focusResets, data.resets)
            compare(findChild(item, "editMessageTextLoader").item, null)
        }

        // Emptied, a deletable message may be saved (the message then asks to delete it); one
        // that may not be deleted keeps Save disabled and ignores Enter.
        function test_aBlankEdit_data() {
            return [
                { tag: "deletable", deletable: true },
                { tag: "not deletable", deletable: false },
            ]
        }
        function test_aBlankEdit(data) {
            const item = row({ isSenderMe: true, isEditable: true, isDeleteable: data.deletable })
            room.editId = "m1"
            const editor = findChild(item, "editMessageText")
            tryVerify(() => editor.activeFocus, 5000, "the editor's focus")
            editor.remove(0, editor.length)
            editor.insert(0, "   ")
            compare(findChild(item, "commitEditButton").enabled, data.deletable)
            keyClick(Qt.Key_Return)
            compare(bubbleOf(item).message.savedEdits.length, data.deletable ? 1 : 0)
            compare(room.editId, data.deletable ? "" : "m1")
        }

        // The reaction still tells the state before the click: joining counts a use, leaving none.
        // The room service is given the emoji: the program's service took a reaction object for
        // a text.
        function test_aChipClickJoinsOrLeaves() {
            const item = row({ reactions: reactions([{ emoji: thumbsUp, reactionCount: 2 },
                                                     { emoji: heart, emojiByMe: true }]) })
            const data = bubbleOf(item).message
            mouseClick(findChild(item, "reaction_" + thumbsUp))
            compare(Manager.actions, [["toggleEmoji", data, thumbsUp], ["IncrementUsage", thumbsUp]])
            Manager.reset()
            mouseClick(findChild(item, "reaction_" + heart))
            compare(Manager.actions, [["toggleEmoji", data, heart]])
        }

        // Chips 45 pixels wide: three reach past the checkmark of a short read-by text, five take
        // two lines of the narrow bubble.
        function test_reactionRowHeights_data() {
            const emoji = [thumbsUp, heart, party, "\uD83D\uDE00", "\uD83D\uDE02"]
            const chips = emoji.map(text => ({ emoji: text })) // qmllint disable
            return [
                { tag: "none", reactions: [], readBy: "Unread", lines: 0, extra: 0 },
                { tag: "one line beside a short read-by text", reactions: chips.slice(0, 1), readBy: "Unread",
                  lines: 1, extra: 0 },
                { tag: "one line without a read-by row", reactions: chips.slice(0, 1), readBy: "", lines: 1,
                  extra: 15 },
                { tag: "a line past the checkmark", reactions: chips.slice(0, 3), readBy: "Read by all", lines: 1,
                  extra: 28 },
                { tag: "two lines without a read-by row", reactions: chips, readBy: "", lines: 2, extra: 15 },
            ]
        }
        function test_reactionRowHeights(data) {
            const item = row({ isSenderMe: true, readByText: data.readBy, readByAnybody: data.readBy !== "",
                               reactions: reactions(data.reactions) })
            const wrapper = findChild(item, "emojiWrapper")
            const flow = findChild(item, "emojiFlow")
            tryVerify(() => wrapper.positioningComplete, 5000, "the reactions laid out")
            const placed = data.reactions.map(reaction => findChild(item, "reaction_" + reaction.emoji))
            compare(new Set(placed.map(chip => chip.y)).size, data.lines)
            const lineHeight = data.lines > 0 ? placed[0].height : 0
            compare(flow.height, data.lines === 0 ? 0 : data.lines * lineHeight + (data.lines - 1) * flow.spacing)
            compare(wrapper.height, Math.max(1, flow.height + data.extra - 36))
            // The read-by text stands below the chips that reach past its checkmark.
            if (data.extra === 28) {
                const text = findChild(item, "readByText")
                const last = placed[placed.length - 1]
                verify(text.mapToItem(last, 0, 0).y >= last.height,
                       "read-by text at " + text.mapToItem(last, 0, 0).y)
            }
        }

        function test_theReadByRow_data() {
            return [
                { tag: "own", message: { isSenderMe: true, readByText: "Unread" }, shown: true },
                { tag: "deleted", message: { isSenderMe: true, readByText: "Unread", status: MessageStates.DELETED },
                  shown: false },
                { tag: "empty text", message: { isSenderMe: true, readByText: "" }, shown: false },
                { tag: "received", message: { readByText: "Read by all" }, shown: true },
                { tag: "received, room with one other", message: { readByText: "Read by all" }, single: true,
                  shown: false },
                { tag: "own, room with one other", message: { isSenderMe: true, readByText: "Read by all" },
                  single: true, shown: true },
                { tag: "received, suppressed", message: { readByText: "Read by all" }, suppressed: true,
                  shown: false },
                { tag: "received, room unknown", message: { readByText: "Read by all" }, roomGone: true,
                  shown: false },
            ]
        }
        function test_theReadByRow(data) {
            Manager.rooms = data.roomGone ? {} : { r1: roomOf.createObject(frame, { isSingleParticipantRoom: data.single === true }) }
            const item = row(data.message)
            if (data.suppressed)
                item.supressReadBy = true
            const readBy = findChild(item, "readByItem")
            compare(readBy.visible, data.shown)
            compare(readBy.height > 0, data.shown)
        }

        function test_aLongReadByTextIsCutAndShownWholeInItsToolTip() {
            const names = "Read by: Bob Demo, Carol Demo, Dave Demo, Erin Demo, Frank Demo"
            const item = row({ isSenderMe: true, readByText: names, readByAnybody: true })
            const text = findChild(item, "readByText")
            compare(text.width, 184)
            verify(text.truncated)
            verify(findChild(item, "readByMessageCheckmark").visible)
            const clicked = createTemporaryObject(readBySpyOf, testCase, { target: item })
            mouseMove(text, 10, 5)
            const toolTip = findChild(item, "readByToolTip")
            tryVerify(() => toolTip.opened, 5000, "the read-by tool tip")
            compare(toolTip.text, names)
            mouseClick(text, 10, 5)
            compare(clicked.count, 1)
        }

        // Others chose the names that the read-by row, a reaction's tool tip and a quote's author
        // show: mark-up in them shows as typed.
        function test_othersTextShowsAsTyped_data() {
            return [
                { tag: "picture", text: "<img src=\"http://127.0.0.1:9/p.png\">Ann" },
                { tag: "provider", text: "<img src=\"image://logo/ab12/ann@example.org\" width=4000>" },
                { tag: "link", text: "<a href=\"http://127.0.0.1:9/\">Ann</a>" },
                { tag: "entities", text: "&lt;Ann&gt; &amp;" },
            ]
        }
        function test_othersTextShowsAsTyped(data) {
            const quoted = message({ authorName: data.text })
            const item = row({ isSenderMe: true, readByText: data.text, readByAnybody: true, reply: true,
                               repliesTo: quoted, reactions: reactions([{ authorsText: data.text }]) })
            const shown = [findChild(item, "readByText"), findChild(item, "readByToolTip").contentItem,
                           findChild(findChild(item, "reaction_" + thumbsUp), "reactionToolTip").contentItem,
                           findChild(item, "replyAuthor")]
            for (const text of shown) {
                compare(text.text, data.text)
                compare(text.textFormat, Text.PlainText)
            }
        }

        function test_pictures_data() {
            const quoted = message({ text: "Are we still on for three?", authorName: "Ann Tester" })
            const undecryptable = message({ text: "<i>Message could not be decrypted, please contact sender</i>",
                                            authorName: "Ann Tester", isDecryptable: false })
            return [
                { tag: "action row", picture: "bubble-action-row",
                  message: { isSenderMe: true, isEditable: true, isDeleteable: true, text: "Yes, room 4 as usual." },
                  hover: true },
                { tag: "action row over a narrow edited bubble", picture: "bubble-action-row-narrow",
                  message: { isSenderMe: true, isEditable: true, isDeleteable: true, isEdited: true, text: "Ok" },
                  hover: true },
                { tag: "action row beside a long name", picture: "bubble-action-row-long-name",
                  message: { text: "Ok" }, sender: "Alexandra Featherstonehaugh-Whitmore", hover: true },
                { tag: "editor", picture: "bubble-editor",
                  message: { isSenderMe: true, isEditable: true, text: "Yes, room 4 as usual." }, edit: true },
                { tag: "reactions beside read-by", picture: "bubble-reactions-read-by",
                  message: { isSenderMe: true, text: "Yes, room 4 as usual.", readByText: "Read by: Ann Tester",
                             readByAnybody: true,
                             reactions: reactions([{ emoji: thumbsUp, reactionCount: 2, emojiByMe: true },
                                                   { emoji: heart }]) } },
                { tag: "quoted reply", picture: "bubble-quoted-reply",
                  message: { isSenderMe: true, text: "Yes, room 4 as usual.", reply: true, repliesTo: quoted } },
                { tag: "undecryptable quote", picture: "bubble-undecryptable-quote",
                  message: { text: "What did you send?", reply: true, repliesTo: undecryptable } },
            ]
        }
        function test_pictures(data) {
            const item = row(data.message, "m1", 60, data.sender)
            if (data.edit) {
                room.editId = "m1"
                const editor = findChild(item, "editMessageText")
                tryVerify(() => editor.activeFocus, 5000, "the editor's focus")
                editor.cursorVisible = false
                editor.cursorDelegate = null
            }
            if (data.hover)
                showActions(item)
            const difference = Pictures.compare(item, data.picture)
            verify(difference === "", difference)
        }
    }

    Component {
        id: visibleSpyOf
        SignalSpy {
            signalName: "visibleChanged"
        }
    }

    Component {
        id: readBySpyOf
        SignalSpy {
            signalName: "readByClicked"
        }
    }
}
