import QtQuick
import QtTest
import "qrc:/qml/pages"

// The conference-domain page over the real contact service: a typed conference name beside
// the domain, refused where it could change the address dialled, and the calls it starts
// through a call service that records them.
Item {
    width: 600
    height: 300

    QtObject {
        id: calls

        property bool isInCall: false
        property var started: []

        function startCall(contact, withVideo) {
            started.push({first: contact.firstName, last: contact.lastName, video: withVideo})
        }
    }

    Component {
        id: pageComponent

        DomainContactPage {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "DomainContactPage"
        when: windowShown

        property var page: null

        function initTestCase() {
            Manager.callService = calls
        }

        // After the last page has gone.
        function cleanupTestCase() {
            Manager.callService = null
        }

        function init() {
            calls.isInCall = false
            calls.started = []
            page = createTemporaryObject(pageComponent, parent,
                                         {conferenceDomain: Manager.conferenceDomain("conf.example.org")})
            waitForRendering(page)
        }

        function type(name) {
            findChild(page, "searchInputTextEdit").text = name
        }
        function buttonsEnabled() {
            return [findChild(page, "callButton").enabled, findChild(page, "videoCallButton").enabled]
        }

        function test_theLabelShowsTheDomainAndTheNameHasFocus() {
            compare(findChild(page, "domainLabel").text, "@conf.example.org")
            verify(findChild(page, "conferenceName").focus)
            compare(buttonsEnabled(), [false, false])
        }

        function test_aNameThatCouldChangeTheAddressIsRefused_data() {
            return [
                {tag: "another host", name: "x@other.example"},
                {tag: "parameter", name: "x;transport=udp"},
                {tag: "port", name: "x:5060"},
                {tag: "angle brackets", name: "<x>"},
                {tag: "header", name: "x?Subject=y"},
                {tag: "blank", name: "stand up"},
                {tag: "empty", name: ""}
            ]
        }
        function test_aNameThatCouldChangeTheAddressIsRefused(data) {
            type(data.name)
            compare(buttonsEnabled(), [false, false])
            mouseClick(findChild(page, "callButton"))
            compare(calls.started.length, 0)
        }

        function test_aVideoCallGoesToTheNamedConference() {
            type("standup")
            compare(buttonsEnabled(), [true, true])
            compare(calls.started.length, 0, "typing places no call")
            mouseClick(findChild(page, "videoCallButton"))
            compare(calls.started, [{first: "standup", last: "conf.example.org", video: true}])
            mouseClick(findChild(page, "callButton"))
            compare(calls.started[1], {first: "standup", last: "conf.example.org", video: false})
        }

        function test_bothButtonsWaitWhileACallRuns() {
            type("standup")
            calls.isInCall = true
            compare(buttonsEnabled(), [false, false])
            calls.isInCall = false
            compare(buttonsEnabled(), [true, true])
        }
    }
}
