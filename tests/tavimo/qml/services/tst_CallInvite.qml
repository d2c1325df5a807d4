import QtQuick
import QtTest
import "qrc:/qml/pages"

// The group call page's invite popup over the real contact service: the panel lists the phone
// book, INVITE closes the popup before the call service is asked, CANCEL, Escape and the end
// of the call close it without asking, and a reopened popup keeps the search and the pick.
Item {
    id: frame
    width: 640
    height: 560

    // What the call window offers its views by name.
    property var call: activeCall
    property bool isVideo: false

    function toggleMic() {}
    function toggleCam() {}
    function toggleSpeaker() {}
    function mergeCalls() {}
    function closeCall() {}
    function showHideContactsButtonPressed(show) {}

    QtObject {
        id: activeCall
        property bool canAddNewParticipant: true
        property bool canEndCall: true
        property bool isMergeAllowed: false
        property bool micEnabled: true
        property bool speakerEnabled: true
        property bool videoEnabled: false
    }

    // Records each invitation with whether the popup was still open when it came.
    QtObject {
        id: calls
        property var activeCall: activeCall
        property var invitations: []

        function inviteToCall(ids) {
            invitations.push({ ids: ids, popupOpen: testCase.popup().visible })
            return true
        }
        function isConferenceHostedByMe() {
            return true
        }
        function hangUpContact(id) {}
    }

    CallGroup {
        id: group
        anchors.fill: parent
    }

    TestCase {
        id: testCase
        name: "CallInvite"
        when: windowShown

        function part(name) {
            const found = findChild(group, name)
            verify(found !== null, "no item " + name)
            return found
        }

        function popup() {
            return part("addParticipantPopUp")
        }

        function openWithTheAddButton() {
            mouseClick(part("addContactButton"))
            tryVerify(() => popup().opened, 5000, "the invite popup opened")
        }

        function rowList() {
            return findChild(part("addContactItem"), "contactList")
        }

        // Picks the list's row at the index and gives its id.
        function pick(index) {
            const list = rowList()
            list.currentIndex = index
            list.positionViewAtIndex(index, ListView.Contain)
            waitForRendering(list)
            mouseClick(list.currentItem)
            return list.currentItem.contactModel.id
        }

        function initTestCase() {
            Manager.callService = calls
            tryVerify(() => Manager.contactService.contactList.size > 0, 60000, "the phone book is read")
        }

        function cleanupTestCase() {
            Manager.callService = null
        }

        // The panel keeps its search and pick from one opening to the next: each case starts
        // without them.
        function init() {
            calls.invitations = []
            group.resetPopUp()
            tryVerify(() => !popup().visible, 5000, "the popup closed")
            findChild(part("addContactItem"), "recipients").clear()
            findChild(part("addContactItem"), "searchInput").text = ""
        }

        function test_thePanelListsThePhoneBookToInviteToTheCall() {
            openWithTheAddButton()
            compare(part("addContactItem").headerText, "INVITE TO CALL")
            compare(part("addContactItem").maxSelected, 1)
            tryCompare(rowList(), "count", Manager.contactService.contactList.size, 10000)
        }

        function test_inviteClosesThePopupThenInvites() {
            openWithTheAddButton()
            tryVerify(() => rowList().count > 0, 10000, "the phone book's rows")
            const id = pick(0)
            mouseClick(findChild(part("addContactItem"), "inviteButton"))
            compare(calls.invitations.length, 1)
            compare(calls.invitations[0].ids, [id])
            compare(calls.invitations[0].popupOpen, false)
            tryVerify(() => !popup().visible, 5000, "the popup closed")
        }

        function test_closingWithoutInviting_data() {
            return [
                { tag: "CANCEL", close: () => mouseClick(findChild(part("addContactItem"), "cancelButton")) },
                { tag: "Escape", close: () => keyClick(Qt.Key_Escape) },
                { tag: "the call ended", close: () => group.update() }
            ]
        }

        function test_closingWithoutInviting(data) {
            openWithTheAddButton()
            data.close()
            tryVerify(() => !popup().visible, 5000, "the popup closed")
            compare(calls.invitations, [])
        }

        function test_aReopenedPopupKeepsTheSearchAndThePick() {
            openWithTheAddButton()
            tryVerify(() => rowList().count > 1, 10000, "the phone book's rows")
            const id = pick(1)
            const search = findChild(part("addContactItem"), "searchInput")
            search.text = id.charAt(0)
            mouseClick(findChild(part("addContactItem"), "cancelButton"))
            tryVerify(() => !popup().visible, 5000, "the popup closed")
            group.openPopUp()
            tryVerify(() => popup().opened, 5000, "the invite popup opened again")
            compare(search.text, id.charAt(0))
            verify(findChild(part("addContactItem"), "inviteButton").enabled, "the pick is still there")
            mouseClick(findChild(part("addContactItem"), "inviteButton"))
            compare(calls.invitations.length, 1)
            compare(calls.invitations[0].ids, [id])
        }
    }
}
