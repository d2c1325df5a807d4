import QtQuick
import QtTest
import "qrc:/qml/components"

// The call window's small parts: the round call button, the participant row with its call
// time, and the tone keypad, over a call service double.
Item {
    id: root

    property var removed: []

    // Called by the rows' hang-up discs, as the group page's is.
    function removeParticipant(contactId) {
        removed = removed.concat([contactId])
    }

    width: 640
    height: 480

    readonly property var service: Manager.callService

    Component {
        id: buttonComponent

        CallFunctionItem {}
    }

    // A participant row as the group page's list makes it, from the row's model data.
    Component {
        id: rowComponent

        ListView {
            width: 500
            height: 300
            delegate: ContactCallItem {}
        }
    }

    // Makes the participant rows of a test's call.
    function person(contactId, screenName, status, isActive, isHost, seconds) {
        const call = service.makeCall()
        call.startPeople(contactId === "me" && isHost)
        if (contactId !== "me")
            call.addPerson(contactId, screenName, status, isActive, isHost, seconds)
        return call.participants[call.participants.length - 1]
    }

    Item {
        id: keypadHolder
        anchors.fill: parent

        Keypad {
            id: keypad
            x: 20
            y: 20
        }
    }

    SignalSpy {
        id: clicks
        signalName: "click"
    }

    TestCase {
        name: "CallComponents"
        when: windowShown

        function init() {
            Manager.reset()
            root.removed = []
        }

        function makeRow(person) {
            const view = createTemporaryObject(rowComponent, root, { model: [person] })
            tryVerify(() => view.itemAtIndex(0) !== null, 5000, "the participant row")
            return view.itemAtIndex(0)
        }

        function test_buttonSizes_data() {
            return [
                { tag: "default", width: undefined, disc: 64, image: 32 },
                { tag: "small", width: 32, disc: 32, image: 16 }
            ]
        }

        function test_buttonSizes(data) {
            const button = createTemporaryObject(buttonComponent, root, data.width === undefined
                                                 ? { iconUrl: "../../images/mic-on.svg" }
                                                 : { iconUrl: "../../images/mic-on.svg", customWidth: data.width })
            compare(button.width, data.disc)
            compare(button.height, data.disc)
            const icon = findChild(button, "icon")
            tryCompare(icon, "status", Image.Ready)
            compare(icon.width, data.image)
            compare(findChild(button, "caption").text, "")
        }

        function test_buttonClicksOnTheDiscOnly() {
            const button = createTemporaryObject(buttonComponent, root,
                                                 { x: 100, y: 100, iconText: "A caption far wider than the disc" })
            clicks.target = button
            clicks.clear()
            const caption = findChild(button, "caption")
            verify(caption.width > button.width, "the caption is wider than the disc")
            compare(caption.x + caption.width / 2, button.width / 2)
            compare(caption.y, button.height + 10)
            mouseClick(caption, caption.width - 2, caption.height / 2)
            compare(clicks.count, 0)
            mouseClick(button)
            compare(clicks.count, 1)
        }

        function test_callTime_data() {
            return [
                { tag: "nothing yet", seconds: 0, text: "00:00 minutes" },
                { tag: "59 s", seconds: 59, text: "00:59 minutes" },
                { tag: "125 s", seconds: 125, text: "02:05 minutes" },
                { tag: "59 min 59 s", seconds: 3599, text: "59:59 minutes" },
                { tag: "one hour", seconds: 3600, text: "01:00:00 hours" },
                { tag: "62 min 5 s", seconds: 3725, text: "01:02:05 hours" },
                { tag: "25 h", seconds: 90000, text: "25:00:00 hours" }
            ]
        }

        function test_callTime(data) {
            compare(CallDuration.text(data.seconds), data.text)
            const row = makeRow(root.person("bob", "Bob Demo", "Authenticated", true, false, data.seconds))
            compare(findChild(row, "durationText").text, data.text)
        }

        function test_rowTimeFollowsTheParticipant() {
            let seconds = 10
            const row = makeRow({ id: "bob", screenName: "Bob Demo", status: "Authenticated", isActive: true,
                                  isHost: false, secondsInCall: () => seconds })
            const timer = findChild(row, "participantTimer")
            verify(timer.timer.running, "the row's timer runs from its making")
            compare(findChild(row, "durationText").text, "00:10 minutes")
            seconds = 3725
            tryCompare(findChild(row, "durationText"), "text", "01:02:05 hours", 5000)
        }

        // Who sees a hang-up disc, state text or call time, and the host mark, on which row.
        function test_rows_data() {
            return [
                { tag: "own row of the host", person: ["me", "Alice Demo", "You", false, true, 0], hosted: true,
                  disc: false, state: true, time: false, host: true },
                { tag: "running participant, own user hosts", hosted: true,
                  person: ["bob", "Bob Demo", "Authenticated", true, false, 5],
                  disc: true, state: false, time: true, host: false },
                { tag: "running participant, other host", hosted: false,
                  person: ["bob", "Bob Demo", "Authenticated", true, true, 5],
                  disc: false, state: false, time: true, host: true },
                { tag: "ringing participant, own user hosts", hosted: true,
                  person: ["carol", "Carol Demo", "Dialing", false, false, 0],
                  disc: false, state: true, time: false, host: false },
                { tag: "held participant", hosted: true,
                  person: ["carol", "Carol Demo", "Paused", false, false, 0],
                  disc: false, state: true, time: false, host: false }
            ]
        }

        function test_rows(data) {
            service.hostedByMe = data.hosted
            const person = root.person(...data.person)
            const row = makeRow(person)
            compare(findChild(row, "participantName").text, person.screenName)
            compare(findChild(row, "removeContactButton").visible, data.disc)
            compare(findChild(row, "stateText").visible, data.state)
            compare(findChild(row, "stateText").text, person.status)
            compare(findChild(row, "participantTimer").visible, data.time)
            compare(findChild(row, "avatarHostIndication").visible, data.host)
        }

        function test_rowHangUpRemovesTheParticipant() {
            service.hostedByMe = true
            const row = makeRow(root.person("bob", "Bob Demo", "Authenticated", true, false, 5))
            mouseClick(findChild(row, "removeContactButton"))
            compare(root.removed, ["bob"])
        }

        function test_longNameElidesWithToolTip() {
            const name = "Bartholomew Maximilian Fitzgerald-Worthington of the Far Northern Reaches"
            const row = makeRow(root.person("bob", name, "Dialing", false, false, 0))
            const label = findChild(row, "participantName")
            verify(label.truncated, "the long name is cut")
            mouseMove(label, 5, 5)
            tryVerify(() => findChild(row, "nameToolTip").visible, 5000, "the tool tip with the full name")
            compare(findChild(row, "nameToolTip").text, name)
        }

        function showKeypad() {
            keypadHolder.visible = true
            keypad.visible = true
            keypad.forceActiveFocus()
        }

        function test_keypadKeysSendTones() {
            showKeypad()
            mousePress(findChild(keypad, "key_7"))
            compare(service.tones, ["7"])
            mouseRelease(findChild(keypad, "key_7"))
            mouseClick(findChild(keypad, "key_0"))
            compare(findChild(keypad, "display").text, "70")
            compare(service.tones, ["7", "0"])
            // Typing goes on after a key press.
            keyClick(Qt.Key_5)
            compare(findChild(keypad, "display").text, "705")
        }

        function test_keypadTyping() {
            showKeypad()
            findChild(keypad, "display").clear()
            service.tones = []
            keyClick("1")
            keyClick("*")
            keyClick("#")
            keyClick("0")
            compare(findChild(keypad, "display").text, "1*#0")
            compare(service.tones, ["1", "*", "#", "0"])
            keyClick("a")
            keyClick(Qt.Key_Backspace)
            compare(findChild(keypad, "display").text, "1*#0")
            compare(service.tones, ["1", "*", "#", "0"])
        }

        function test_keypadEmptiesWhenItsViewHides() {
            showKeypad()
            keyClick("9")
            keypad.visible = false
            keypad.visible = true
            compare(findChild(keypad, "display").text.endsWith("9"), true)
            service.tones = []
            keypadHolder.visible = false
            compare(findChild(keypad, "display").text, "")
            compare(keypad.visible, false)
            keypadHolder.visible = true
            compare(keypad.visible, false)
            compare(service.tones, [])
        }
    }
}
