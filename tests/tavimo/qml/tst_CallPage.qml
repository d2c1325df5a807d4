import QtQuick
import QtTest
import "qrc:/qml/pages"

// The call window and its views over a call service stand-in that steps a call: which buttons
// and lines show in each state, the captions, the size toggle, dragging, the group page, the
// keypad, the duration text and the reports of calls that were not established.
Item {
    id: host

    readonly property var service: Manager.callService

    width: 1000
    height: 800

    Component {
        id: windowComponent

        CallPage {}
    }

    SignalSpy {
        id: settingsSpy
        target: Manager
        signalName: "NotifyOpenAppConfiguration"
    }

    SignalSpy {
        id: timerSpy
        signalName: "runningChanged"
    }

    TestCase {
        name: "CallPage"
        when: windowShown

        property var page: null

        function init() {
            Manager.reset()
            settingsSpy.clear()
            page = createTemporaryObject(windowComponent, host)
        }

        function item(name) {
            const found = findChild(page, name)
            verify(found !== null, "no item " + name)
            return found
        }

        function shown(name) {
            const found = item(name)
            return found.visible && (found.parent === page || shownInWindow(found))
        }

        function shownInWindow(found) {
            for (let it = found; it !== page; it = it.parent) {
                if (!it.visible)
                    return false
            }
            return true
        }

        // A voice call with Bob in the given state, taken up by the window.
        function callIn(state, isVideo) {
            const call = service.makeCall()
            call.isVideo = !!isVideo
            call.step(state)
            service.announce(call)
            // Rows place their buttons as they are drawn.
            waitForRendering(host)
            return call
        }

        function test_oneToOneViews_data() {
            // Per state: response row, switches, end button, hang-up ("Hang Up" maximised,
            // "Dismiss" minimised), duration line, status line and its text.
            return [
                { tag: "incoming", state: "incoming", response: true, switches: false, end: false,
                  hangUp: false, dismiss: true, duration: false, status: false, text: "Incoming" },
                { tag: "dialing", state: "dialing", response: false, switches: true, end: false,
                  hangUp: true, dismiss: true, duration: false, status: true, text: "Dialing" },
                { tag: "answered", state: "answered", response: false, switches: true, end: false,
                  hangUp: true, dismiss: true, duration: false, status: true, text: "Authenticating" },
                { tag: "running", state: "running", response: false, switches: true, end: true,
                  hangUp: false, dismiss: false, duration: true, status: true, text: "Authenticated" },
                { tag: "held", state: "held", response: false, switches: true, end: false,
                  hangUp: true, dismiss: true, duration: false, status: true, text: "Paused" }
            ]
        }

        function test_oneToOneViews(data) {
            callIn(data.state)
            compare(page.width, 640)
            compare(page.height, 560)
            verify(shown("callMax"))
            verify(!shown("callGroup"))
            compare(shown("maxCallResponseRow"), data.response)
            compare(shown("maxFunctionsRow"), data.switches)
            compare(shown("maxEndCallItem"), data.end)
            compare(shown("dismissCall"), data.hangUp)
            compare(shown("maxCallDurationItem"), data.duration)
            compare(shown("maxCallStatusItem"), data.status)
            compare(item("maxCallState").text, data.text)
            compare(shown("maxAvatarBackground"), true)
            // A voice call: no video buttons; answering offers the call icon.
            compare(shown("answerCallWithVideo"), false)
            compare(shown("maxToggleVideoButton"), false)

            mouseClick(item("toggleSizeButton"), 12, 12)
            compare(page.minimized, true)
            compare(page.width, 820)
            compare(page.height, 120)
            verify(shown("callMin"))
            verify(!shown("callMax"))
            compare(shown("minCallResponseRow"), data.response)
            compare(shown("minFunctionsRow"), data.switches)
            compare(shown("minEndCallItem"), data.end)
            compare(shown("minDismissCallItem"), data.dismiss)
            compare(shown("minCallDurationItem"), data.duration)
            compare(shown("minCallStatusItem"), data.status)
            compare(item("minCallState").text, data.text)
        }

        function test_captions() {
            const call = callIn("running")
            compare(findChild(item("maxEndCallItem"), "caption").text, "End call")
            compare(findChild(item("dismissCall"), "caption").text, "Hang Up")
            compare(findChild(item("minDismissCallItem"), "caption").text, "Dismiss")
            call.canEndCall = false
            compare(findChild(item("maxEndCallItem"), "caption").text, "Leave call")
            compare(findChild(item("minEndCallItem"), "caption").text, "Leave call")
        }

        function test_answerAndReject() {
            callIn("incoming")
            mouseClick(item("answerCall"))
            mouseClick(item("rejectCall"))
            compare(service.requests, ["answerCall(false)", "rejectCall"])
            compare(item("answerCall").iconUrl, "../../images/call-white.svg")
        }

        function test_videoCallOffersVideo() {
            page.togglSize()
            page.togglSize()
            callIn("incoming", true)
            // Taken up while maximised: the video call minimises the window.
            compare(page.minimized, true)
            page.togglSize()
            verify(shown("answerCallWithVideo"))
            compare(item("answerCall").iconUrl, "../../images/videocam-off.svg")
            mouseClick(item("answerCallWithVideo"))
            compare(service.requests, ["answerCall(true)"])
        }

        function test_sizeFollowsTheCallKind() {
            callIn("dialing")
            compare(page.minimized, false)
            service.announce(null)
            // A video call taken up while the window is still minimised maximises it.
            page.togglSize()
            compare(page.minimized, true)
            const video = service.makeCall()
            video.isVideo = true
            video.step("dialing")
            service.announce(video)
            compare(page.minimized, false)
            compare(page.width, 640)
            compare(page.height, 560)
            verify(page.hasOriginalPosition)
        }

        function test_sameCallTakenUpOnce() {
            const call = callIn("dialing")
            const receivers = call.stateReceivers()
            timerSpy.target = item("callTimer")
            timerSpy.clear()
            verify(item("callTimer").running)
            service.announce(call)
            call.step("running")
            compare(call.stateReceivers(), receivers)
            compare(timerSpy.count, 0)
            // The state signal alone updates the views.
            verify(shown("maxEndCallItem"))
            service.announce(null)
            verify(!item("callTimer").running)
        }

        function test_switchesFollowTheService() {
            const call = callIn("running")
            compare(findChild(item("maxToggleMicButton"), "caption").text, "Mute")
            compare(item("maxToggleMicButton").iconUrl, "../../images/mic-on.svg")
            mouseClick(item("maxToggleMicButton"))
            compare(call.micEnabled, false)
            compare(findChild(item("maxToggleMicButton"), "caption").text, "Unmute")
            compare(item("maxToggleMicButton").iconUrl, "../../images/mic-off.svg")
            compare(item("minToggleMicButton").iconUrl, "../../images/mic-off.svg")
            mouseClick(item("maxToggleSpeakerButton"))
            compare(item("maxToggleSpeakerButton").iconUrl, "../../images/speaker-off.svg")
            compare(item("groupToggleSpeakerButton").iconUrl, "../../images/speaker-off.svg")
        }

        function test_durationText_data() {
            return [
                { tag: "59 s", seconds: 59, text: "00:59 minutes" },
                { tag: "62 min 5 s", seconds: 3725, text: "01:02:05 hours" },
                { tag: "25 h", seconds: 90000, text: "25:00:00 hours" }
            ]
        }

        function test_durationText(data) {
            service.durationSeconds = data.seconds
            callIn("running")
            tryCompare(item("maxCallDuration"), "text", data.text, 5000)
            compare(item("minCallDuration").text, data.text)
            // The last text stays until the next call's first tick.
            service.announce(null)
            compare(item("maxCallDuration").text, data.text)
        }

        function test_avatarText_data() {
            return [
                { tag: "50 characters", title: "x".repeat(50), shown: "x".repeat(50) },
                { tag: "51 characters", title: "y".repeat(51), shown: "y".repeat(50) + "..." },
                { tag: "no call", title: null, shown: "" }
            ]
        }

        function test_avatarText(data) {
            if (data.title !== null) {
                const call = service.makeCall()
                call.callTitle = data.title
                call.step("dialing")
                service.announce(call)
            }
            compare(page.getAvatarText(), data.shown)
            compare(item("maxUserNameView").text, data.shown)
        }

        function test_settings() {
            callIn("running")
            mouseClick(item("settings"))
            compare(settingsSpy.count, 1)
            compare(settingsSpy.signalArguments[0][0], 1)
        }

        function test_dragStaysInside() {
            callIn("running")
            page.x = 100
            page.y = 100
            const area = item("dragArea")
            mouseDrag(area, 600, 500, -2000, -2000)
            compare(page.hasOriginalPosition, false)
            compare(page.x, 0)
            compare(page.y, 0)
            mouseDrag(area, 600, 500, 3000, 3000)
            compare(page.x, host.width - page.width)
            compare(page.y, host.height - page.height)
            page.togglSize()
            verify(page.hasOriginalPosition, "a size toggle returns the window to its place")
            mouseClick(area, page.width - 30, page.height - 15)
            compare(page.hasOriginalPosition, false)
        }

        function test_notEstablishedDialogs() {
            service.reportNotEstablished("Bob Demo", "Rejected your call")
            service.reportNotEstablished("Carol Demo", "Busy")
            // Each report has its own dialog, on the window; closing one leaves the other.
            const seen = []
            for (let i = 0; i < 2; ++i) {
                const dialog = findChild(host.Window.window, "notEstablishedDialog")
                verify(dialog !== null, "dialog " + (i + 1))
                tryVerify(() => dialog.opened, 5000, "the dialog opened")
                seen.push(dialog.title + ": " + findChild(dialog, "reason").text)
                dialog.accept()
                tryVerify(() => findChild(host.Window.window, "notEstablishedDialog") !== dialog, 5000,
                          "the closed dialog gone")
            }
            compare(seen.sort(), ["Bob Demo: Rejected your call", "Carol Demo: Busy"])
            verify(findChild(host.Window.window, "notEstablishedDialog") === null, "no third dialog")
        }

        function test_keypadOnlyWithAConferenceBridge() {
            const call = callIn("running")
            verify(!shown("maxOpenKeyPad"))
            call.isExternalConferenceCall = true
            verify(shown("maxOpenKeyPad"))
            mouseClick(item("maxOpenKeyPad"))
            verify(shown("keypad"))
            verify(item("keypad").activeFocus)
            mouseClick(findChild(item("keypad"), "key_5"))
            compare(service.tones, ["5"])
            mouseClick(item("maxOpenKeyPad"))
            verify(!shown("keypad"))
            verify(!item("keypad").activeFocus)
            // Minimising empties and hides it; restoring does not show it again.
            mouseClick(item("maxOpenKeyPad"))
            page.togglSize()
            page.togglSize()
            verify(!shown("keypad"))
            compare(findChild(item("keypad"), "display").text, "")
        }

        // The own user, Bob in the call and Carol being called into it.
        function groupCall(ownUserHosts, carolActive) {
            service.hostedByMe = ownUserHosts
            const call = service.makeCall()
            call.startPeople(ownUserHosts)
            call.addPerson("bob", "Bob Demo", "Authenticated", true, false, 65)
            call.addPerson("carol", "Carol Demo", carolActive ? "Authenticated" : "Dialing", carolActive, false, 3)
            service.announce(call)
            waitForRendering(host)
            return call
        }

        function test_groupPage_data() {
            return [
                { tag: "host, Carol ringing", host: true, carolActive: false,
                  discs: [false, true, false], lobby: true, canAdd: false },
                { tag: "host, all in the call", host: true, carolActive: true,
                  discs: [false, true, true], lobby: false, canAdd: true },
                { tag: "guest", host: false, carolActive: true,
                  discs: [false, false, false], lobby: false, canAdd: true }
            ]
        }

        function test_groupPage(data) {
            groupCall(data.host, data.carolActive)
            verify(shown("callGroup"))
            verify(!shown("callMax"))
            compare(item("participantsHeader").text, "3 participants")
            const list = item("participantsList")
            tryCompare(list, "count", 3)
            for (let i = 0; i < 3; ++i) {
                tryVerify(() => findChild(list, "contactInCall_" + i) !== null, 5000, "row " + i)
                const row = findChild(list, "contactInCall_" + i)
                compare(findChild(row, "removeContactButton").visible, data.discs[i], "hang-up disc of row " + i)
            }
            compare(findChild(list, "contactInCall_0").contact.id, "me")
            verify(findChild(list, "section_In call") !== null, "the in-call header")
            compare(findChild(list, "section_In lobby") !== null, data.lobby)
            compare(shown("closeAddContactButton"), data.host)
            compare(item("addContactButton").enabled, data.canAdd)
            compare(item("addContactButton").sourceUrl.toString().endsWith(data.canAdd ? "add-user.svg" : "add-user-grey.svg"),
                    true)
            verify(shown("groupEndCallItem"))
            verify(!shown("groupMergeCallsButton"))
        }

        function test_groupButtons() {
            const call = groupCall(true, true)
            compare(findChild(item("groupToggleMicButton"), "caption").text, "Mute")
            mouseClick(item("groupToggleMicButton"))
            compare(findChild(item("groupToggleMicButton"), "caption").text, "Unmute")
            compare(item("groupToggleMicButton").iconUrl, "../../images/mic-off.svg")
            call.isMergeAllowed = true
            verify(shown("groupMergeCallsButton"))
            waitForRendering(host)
            mouseClick(item("groupMergeCallsButton"))
            mouseClick(findChild(findChild(item("participantsList"), "contactInCall_2"), "removeContactButton"))
            mouseClick(item("groupEndCallItem"))
            compare(service.requests, ["mergeCalls", "hangUpContact(carol)", "hangupPrimary"])
            mouseClick(item("groupSettings"))
            compare(settingsSpy.count, 1)
            compare(settingsSpy.signalArguments[0][0], 1)
        }

        function test_groupPageOfAnIncomingCall() {
            const call = groupCall(false, true)
            verify(shown("groupFunctionsRow"))
            call.incoming = true
            call.announce()
            verify(shown("callGroup"))
            verify(!shown("groupFunctionsRow"))
        }

        // The call's updates while the user picks whom to invite (a running call has several: its
        // security check, its devices) leave the group view and its popup in place.
        function test_addButtonOpensTheGroupViewWhileTheUserPicks() {
            const call = callIn("running")
            verify(shown("showContactsButton"))
            mouseClick(item("showContactsButton"))
            verify(shown("callGroup"))
            verify(!shown("callMax"))
            tryVerify(() => item("addParticipantPopUp").opened, 5000, "the invite popup")
            compare(item("participantsHeader").text, "2 participants")
            call.announce()
            verify(shown("callGroup"))
            verify(!shown("callMax"))
            verify(item("addParticipantPopUp").opened)
            item("addParticipantPopUp").close()
            call.announce()
            verify(shown("callMax"))
            verify(!shown("callGroup"))
            // While Bob's call does not run, no participant can be added.
            call.step("held")
            compare(item("showContactsButton").enabled, false)
        }
    }
}
