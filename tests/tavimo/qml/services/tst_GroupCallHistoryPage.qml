import QtQuick
import QtTest
import PageTag
import Tavimo
import "qrc:/qml/pages"

// The history page of one group call with four people of the demo phone book, stored in the
// engine's call history and read through the real contact service's recent calls; the call
// service is a stand-in that records the calls asked for.
Rectangle {
    id: frame

    width: 600
    height: 420
    color: "white"

    readonly property var people: ["alice", "bob", "carol", "dave", "erin"]

    QtObject {
        id: calls

        property bool isInCall: false
        property var requests: []

        function startGroupCall(ids, withVideo) {
            requests.push(ids.join(",") + (withVideo ? " with video" : ""))
        }
    }

    CallHistoryModel {
        id: recents
        list: Manager.contactService.callHistory
    }

    Component {
        id: pageComponent

        GroupCallHistoryPage {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "GroupCallHistoryPage"
        when: windowShown

        // 10 December 2026, 14:00 UTC, which is 14:00 in London.
        readonly property double start: Date.UTC(2026, 11, 10, 14, 0)
        property var groupModel: null
        property var page: null

        // A list makes its rows when it next lays itself out, which under load comes a while
        // after the page.
        function child(name) {
            tryVerify(() => findChild(page, name), 10000, "the page has " + name)
            return findChild(page, name)
        }

        function rowTexts(index) {
            const row = child("participant_" + index)
            const icon = String(findChild(row, "callIcon").source)
            return [findChild(row, "callStart").text, findChild(row, "callName").text,
                    findChild(row, "callDuration").text, icon.substring(icon.lastIndexOf("/") + 1)]
        }

        // Carol's stream started first, then Erin's (which has no end), Bob's and Dave's (which
        // did not end normally).
        function initTestCase() {
            Manager.callService = calls
            Manager.useDemoPhoneBook(frame.people)
            tryVerify(() => Manager.contactService.getContact("erin@example.org")?.firstName === "Erin",
                      60000,
                      "the demo phone book is read")
            Manager.storeGroupCall([
                {userId: "carol@example.org", start: start, length: 1800000, outgoing: true, status: 0},
                {userId: "erin@example.org", start: start + 2000, outgoing: true, status: 0},
                {userId: "bob@example.org", start: start + 4000, length: 1796000, outgoing: true, status: 0},
                {userId: "dave@example.org", start: start + 60000, length: 0, outgoing: true, status: 2}
            ])
            compare(Manager.listStoredCalls(true), 1)
            tryVerify(() => recents.rowCount() === 1, 60000, "the group call is listed")
            groupModel = recents.data(recents.index(0, 0), CallHistoryModel.GroupCallDataRole)
            verify(groupModel, "the group call's history")
        }

        function cleanupTestCase() {
            Manager.callService = null
        }

        function init() {
            calls.isInCall = false
            calls.requests = []
            Manager.router.OpenRecents()
            page = createTemporaryObject(pageComponent, frame, {groupCallModel: groupModel})
            verify(page, "the page was made")
            waitForRendering(page)
        }

        function test_fourParticipantsInTheOrderTheirStreamsStarted() {
            compare(child("participantList").count, 4)
            compare(rowTexts(0), ["14:00", "Carol Demo", "00:30:00", "call-made.svg"])
            compare(rowTexts(1), ["14:00", "Erin Demo", "00:00:00", "call-made.svg"])
            compare(rowTexts(2), ["14:00", "Bob Demo", "00:29:56", "call-made.svg"])
            compare(rowTexts(3), ["14:01", "Dave Demo", "00:00:00", "call-made-missed.svg"])
            verify(findChild(child("participant_3"), "callIcon").layer.enabled, "the missed icon is tinted")
        }

        function test_theCrumbNamesTwoAndCountsTheOthers() {
            Manager.router.PushHistoricGroupCall(groupModel)
            compare(Manager.router.roomStack.peek.pageTag, PageTag.GroupCall)
            compare(Manager.router.roomStack.peek.friendlyName, "Carol Demo, Erin Demo and 2 other people")
        }

        function test_callRingsEveryoneAgainAndWaitsWhileACallRuns() {
            const button = child("callButton")
            verify(button.visible)
            verify(button.enabled)
            mouseClick(button)
            compare(calls.requests, ["carol@example.org,erin@example.org,bob@example.org,dave@example.org"])
            calls.isInCall = true
            verify(!button.enabled)
            mouseClick(button)
            compare(calls.requests.length, 1)
            calls.isInCall = false
            verify(button.enabled)
        }

        function test_aRowOpensTheParticipantsPageOnTop() {
            mouseClick(child("participant_1"))
            compare(Manager.router.roomStack.peek.pageTag, PageTag.PersonContact)
            compare(Manager.router.roomStack.peek.contactId, "erin@example.org")
            compare(Manager.router.roomStack.length, 2)
        }

        // Erin leaves the phone book while the page is open: she can no longer be called, so
        // neither can the group.
        function test_callIsHiddenOnceAParticipantLeftThePhoneBook() {
            verify(child("callButton").visible)
            Manager.useDemoPhoneBook(frame.people.filter(person => person !== "erin"))
            tryVerify(() => !child("callButton").visible, 60000, "the button hides")
            Manager.useDemoPhoneBook(frame.people)
            tryVerify(() => child("callButton").visible, 60000, "the button shows again")
        }

        function test_picture() {
            waitForItemPolished(page)
            const difference = Pictures.compare(page, "group-call-history")
            verify(difference === "", difference)
        }
    }
}
