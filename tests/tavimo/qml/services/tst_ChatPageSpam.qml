import QtQuick
import QtTest
import "qrc:/qml/pages"

// The chat page of a program started with the option "spam" (this file runs with "autoSpam"
// true): the open room is sent "Automatic message" every second, each tick one message, also
// while the field still shows the text of the last.
Item {
    id: frame
    width: 800
    height: 600

    Component {
        id: pageComponent

        ChatPage {}
    }

    TestCase {
        id: test
        name: "ChatPageSpam"
        when: windowShown

        // The rows of the list that show a message with the text.
        function rowsShowing(page, text) {
            const list = findChild(page, "messageListview")
            let found = 0
            for (let index = 0; index < list.count; ++index)
                found += findChild(page, "chatMessageItem_" + index)?.messageModel.text === text ? 1 : 0
            return found
        }

        function test_eachTickSendsOneAutomaticMessage() {
            verify(autoSpam, "the file runs as a program started with \"spam\"")
            const room = Manager.roomService.roomList.find(room => room.subject === "Carl")
            verify(room, "Carl's room is listed")
            Manager.router.OpenRoom(room)
            const page = createTemporaryObject(pageComponent, frame,
                                               { activeRoom: room, width: frame.width, height: frame.height })
            tryVerify(() => rowsShowing(page, "Automatic message") >= 3, 20000, "three ticks sent three messages")
            // The page's sending path is not taken: the field keeps the text.
            const field = findChild(page, "messageTextEdit")
            compare(field.getText(0, field.length), "Automatic message")
        }
    }
}
