import QtQuick
import QtTest
import "qrc:/qml/pages"

// Pictures of the call window over a call service stand-in: an incoming and a running call,
// maximised and as a bar, the group view with its in-call and lobby sections, and the keypad.
Rectangle {
    id: host

    readonly property var service: Manager.callService

    width: 1000
    height: 700
    color: "#303540"

    Component {
        id: windowComponent

        CallPage {}
    }

    TestCase {
        name: "CallPictures"
        when: windowShown

        property var page: null

        function init() {
            Manager.reset()
            for (const [id, initials, color] of [["me", "AD", "#8e5bb5"], ["bob", "BD", "#3d7ab8"],
                                                 ["carol", "CD", "#c77d2e"]]) {
                const person = Manager.contactService.getContact(id)
                person.initials = initials
                person.color = color
            }
            service.durationSeconds = 3725
            page = createTemporaryObject(windowComponent, host)
        }

        function callIn(state) {
            const call = service.makeCall()
            call.step(state)
            service.announce(call)
            return call
        }

        function check(name) {
            const difference = Pictures.compare(page, name)
            verify(difference === "", difference)
        }

        function test_oneToOne_data() {
            return [
                { tag: "incoming", state: "incoming", bar: false, picture: "call-incoming" },
                { tag: "running", state: "running", bar: false, picture: "call-running" },
                { tag: "incoming bar", state: "incoming", bar: true, picture: "call-incoming-bar" },
                { tag: "running bar", state: "running", bar: true, picture: "call-running-bar" }
            ]
        }

        function test_oneToOne(data) {
            verify(GraphicsInfo.api !== GraphicsInfo.Software, "the tinted icons need OpenGL")
            if (data.bar)
                page.togglSize()
            callIn(data.state)
            // The clock runs from the take-up, a ringing call's too, and the bar places its
            // buttons after the time's text: the picture waits for its first tick.
            tryCompare(findChild(page, data.bar ? "minCallDuration" : "maxCallDuration"), "text",
                       "01:02:05 hours", 5000)
            check(data.picture)
        }

        function test_groupPage() {
            service.hostedByMe = true
            const call = service.makeCall()
            call.startPeople(true)
            call.addPerson("bob", "Bob Demo", "Authenticated", true, false, 65)
            call.addPerson("carol", "Carol Demo", "Dialing", false, false, 0)
            service.announce(call)
            tryVerify(() => findChild(page, "contactInCall_2") !== null, 5000, "the third row")
            check("call-group")
        }

        function test_keypad() {
            const call = service.makeCall()
            call.isExternalConferenceCall = true
            call.step("running")
            service.announce(call)
            tryCompare(findChild(page, "maxCallDuration"), "text", "01:02:05 hours", 5000)
            mouseClick(findChild(page, "maxOpenKeyPad"))
            keyClick("1")
            keyClick("#")
            // The caret is left out of the picture.
            findChild(page, "display").cursorVisible = false
            check("call-keypad")
            compare(service.tones, ["1", "#"])
        }
    }
}
