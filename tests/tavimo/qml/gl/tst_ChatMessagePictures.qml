import QtQuick
import QtTest
import MessageTypes
import MessageStates
import MessageExpiryStates
import "qrc:/qml"
import "qrc:/qml/components"

// The message bubbles as the chat shows them, each in its own picture (the message is a
// stand-in with the properties of the program's message objects).
Rectangle {
    id: frame
    width: 600
    height: 300
    color: Theme.white

    Component {
        id: rowOf
        ChatMessageItem {
            width: frame.width
            maxWidth: 440
        }
    }

    TestCase {
        id: testCase
        name: "ChatMessagePictures"
        when: windowShown

        function init() {
            Manager.reset()
            for (const person of [{ id: "ann@example.org", initials: "AT", color: "#2f7d6d" },
                                  { id: "me@example.org", initials: "ME", color: "#8a5cb8" }]) {
                const contact = Manager.getContact(person.id)
                contact.initials = person.initials
                contact.color = person.color
            }
        }

        function test_bubbles_data() {
            const own = { isSenderMe: true, text: "Yes, room 4 as usual." }
            return [
                { tag: "own", picture: "bubble-own", message: own },
                { tag: "others", picture: "bubble-others",
                  message: { text: "Are we still on for the planning meeting at three?" } },
                { tag: "pending", picture: "bubble-pending",
                  message: Object.assign({}, own, { status: MessageStates.PENDING }) },
                { tag: "failed", picture: "bubble-failed",
                  message: Object.assign({}, own, { status: MessageStates.FAILED }) },
                { tag: "edited", picture: "bubble-edited",
                  message: { isEdited: true, lastTimestamp: new Date(2024, 4, 1, 14, 2, 0),
                             text: "Are we still on for the planning meeting at four?" } },
                { tag: "deleted", picture: "bubble-deleted",
                  message: Object.assign({}, own, { status: MessageStates.DELETED,
                                                    text: "<i>This message has been deleted</i>" }) },
                { tag: "single emoji", picture: "bubble-single-emoji", message: { text: "😀" } },
                { tag: "others with expiry", picture: "bubble-expiry-others",
                  message: { hasExpiry: true, expiryState: MessageExpiryStates.NOTOPENED,
                             expiryInfoText: "Visible for 1 hours and 0 minutes",
                             text: "This message is currently locked" } },
                { tag: "own with expiry", picture: "bubble-expiry-own",
                  message: Object.assign({}, own, { hasExpiry: true, expiryState: MessageExpiryStates.VISIBLE,
                                                    expiryInfoText: "Visible until 2/05 10:00",
                                                    text: "The door code is on the whiteboard.\nPlease wipe it after reading, thank you." }) },
            ]
        }
        function test_bubbles(data) {
            verify(GraphicsInfo.api !== GraphicsInfo.Software, "the expiry pattern is a shader: it needs OpenGL")
            const message = MessageStandIns.make(Object.assign({ sendTimestamp: new Date(2024, 4, 1, 13, 45, 10) },
                                                               data.message))
            const row = createTemporaryObject(rowOf, frame, {
                messageModel: { messageType: MessageTypes.NORMAL, id: "m1",
                                senderId: message.isSenderMe ? "me@example.org" : "ann@example.org",
                                senderName: "Ann Tester", selected: false, data: message }
            })
            // The spinner turns without end: it is drawn standing still.
            const spinner = findChild(row, "spinner")
            if (spinner.visible) {
                spinner.resources[0].pause()
                spinner.rotation = 0
            }
            const difference = Pictures.compare(row, data.picture)
            verify(difference === "", difference)
        }
    }
}
