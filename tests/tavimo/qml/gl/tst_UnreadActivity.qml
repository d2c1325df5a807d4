import QtQuick
import QtTest
import MessageTypes
import "qrc:/qml"
import "qrc:/qml/components"

// The dashboard's unread rows over rows made here; the stand-in's room service knows the
// rooms a case puts into Manager.rooms, and its router records the room opened.
Item {
    id: frame
    width: 700
    height: 400

    QtObject {
        id: knownRoom
        objectName: "known"
        property string subject: "Planning"
    }

    Component {
        id: cardOf
        UnreadActivityItem {
            width: frame.width
        }
    }

    Component {
        id: loaderOf
        UnreadActivityLoaderItem {
            width: frame.width
        }
    }

    TestCase {
        name: "UnreadActivity"
        when: windowShown

        function init() {
            Manager.reset()
        }

        function card(row) {
            return createTemporaryObject(cardOf, frame, { messageModel: row })
        }

        function normalRow(properties) {
            return Object.assign({ messageType: MessageTypes.NORMAL, senderId: "ann@example.org",
                                   senderName: "Ann Tester", roomId: "r1", isUnread: true,
                                   timestamp: new Date() }, properties)
        }

        function daysBefore(days, hours, minutes) {
            const now = new Date()
            return new Date(now.getFullYear(), now.getMonth(), now.getDate() - days, hours, minutes)
        }

        function test_theAgeOfAMessage_data() {
            const now = new Date()
            return [
                { tag: "30 seconds ago", timestamp: new Date(now.getTime() - 30000), age: "now" },
                { tag: "minutes ahead", timestamp: new Date(now.getTime() + 300000), age: "now" },
                { tag: "yesterday 23:59", timestamp: daysBefore(1, 23, 59), age: "yesterday, 23:59" },
                { tag: "two days", timestamp: daysBefore(2, 12, 0), age: "2 days ago" },
                { tag: "400 days", timestamp: daysBefore(400, 12, 0), age: "400 days ago" },
                { tag: "no timestamp", timestamp: undefined, age: "" },
            ]
        }
        function test_theAgeOfAMessage(data) {
            compare(card(normalRow({ timestamp: data.timestamp })).getLastContactTimeText(), data.age)
        }

        function test_aMessageOfEarlierTodayShowsItsTime() {
            const earlier = new Date(new Date().getTime() - 120000)
            if (earlier.getDate() !== new Date().getDate())
                skip("two minutes ago was yesterday")
            compare(card(normalRow({ timestamp: earlier })).getLastContactTimeText(),
                    "today, " + Qt.formatTime(earlier, "hh:mm"))
        }

        function test_headers_data() {
            const fifty = "N".repeat(50)
            return [
                { tag: "50 characters", row: { senderName: fifty }, header: "From " + fifty + " now" },
                { tag: "51 characters", row: { senderName: fifty + "X" }, header: "From " + fifty + "... now" },
                { tag: "no timestamp", row: { timestamp: undefined }, header: "From Ann Tester " },
                { tag: "left", row: { messageType: MessageTypes.PARTICIPANT_LEFT, leavingParticipantName: "Bob" },
                  header: "From Bob now" },
                { tag: "joined", row: { messageType: MessageTypes.PARTICIPANT_JOINED, joiningParticipantName: "Cid" },
                  header: "From Cid now" },
                { tag: "subject of a known room", row: { messageType: MessageTypes.SUBJECT_CHANGE, roomId: "known" },
                  header: "In Planning now" },
                { tag: "subject of an unknown room", row: { messageType: MessageTypes.SUBJECT_CHANGE, roomId: "gone" },
                  header: "" },
                { tag: "gap", row: { messageType: MessageTypes.GAP }, header: "" },
            ]
        }
        function test_headers(data) {
            Manager.rooms = { known: knownRoom }
            const shown = card(normalRow(data.row))
            compare(shown.getMessageHeader(), data.header)
            compare(findChild(shown, "header").text, data.header)
        }

        function test_onlyNormalRowsShowTheAvatarOthersKeepItsPlace() {
            const normal = card(normalRow({}))
            compare(findChild(normal, "avatar").opacity, 1)
            compare(findChild(normal, "header").x, 16 + 32 + 16)
            const left = card(normalRow({ messageType: MessageTypes.PARTICIPANT_LEFT }))
            compare(findChild(left, "avatar").opacity, 0)
            compare(findChild(left, "header").x, 16)
            compare(findChild(left, "preview").y, findChild(normal, "preview").y)
            verify(findChild(card(normalRow({ messageType: MessageTypes.GAP })), "goToMessage").visible)
        }

        function test_onlyAnUnreadRowShowsTheTint() {
            verify(findChild(card(normalRow({})), "unreadTint").visible)
            verify(!findChild(card(normalRow({ isUnread: false })), "unreadTint").visible)
        }

        function test_goToMessageOpensTheRoom() {
            Manager.rooms = { r1: knownRoom }
            mouseClick(findChild(card(normalRow({})), "goToMessage"))
            compare(Manager.openedRoom, knownRoom)
        }

        function test_goToMessageOfAnUnknownRoomOpensNothing() {
            ignoreWarning("Trying to open nullptr room, ignore")
            mouseClick(findChild(card(normalRow({ roomId: "gone" })), "goToMessage"))
            compare(Manager.openedRoom, null)
        }

        function test_thePreviewShrinksWithTheButton() {
            const shown = card(normalRow({}))
            const button = findChild(shown, "goToMessage")
            const preview = findChild(shown, "preview")
            compare(preview.maxWidth, Math.floor(frame.width - 32 - 32 - 16 - 32 - button.width))
            const before = preview.maxWidth
            const buttonWidth = button.width
            button.text = "GO TO THE MESSAGE, PLEASE"
            tryVerify(() => button.width > buttonWidth)
            tryVerify(() => preview.maxWidth < before)
        }

        function test_theLoaderChoosesOnce_data() {
            return [
                { tag: "divider", row: { messageType: MessageTypes.DATE_DIVIDER, date: new Date() }, kind: "divider" },
                { tag: "no data", row: {}, kind: "nothing" },
                { tag: "message", row: normalRow({}), kind: "card" },
            ]
        }
        function test_theLoaderChoosesOnce(data) {
            const item = createTemporaryObject(loaderOf, frame, { messageModel: data.row })
            const loaded = item.children[0].item
            if (data.kind === "nothing") {
                compare(loaded, null)
                compare(item.height, 0)
            } else if (data.kind === "divider") {
                compare(loaded.width, frame.width)
                verify(loaded.date !== undefined)
                verify(loaded.getMessageHeader === undefined)
            } else {
                compare(loaded.messageModel, data.row)
                compare(loaded.width, frame.width)
                compare(item.height, loaded.height)
            }
        }
    }
}
