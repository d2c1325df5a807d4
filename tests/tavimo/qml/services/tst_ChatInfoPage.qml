import QtQuick
import QtTest
import PageTag
import "qrc:/qml"
import "qrc:/qml/pages"

// The room information panel over the real room service, on "Planning" (bob and carl, the
// user an administrator): the members in order, the name editor and its outcomes, the pin,
// the member limit and deleting; the administrators' tabs over a room that shows them.
Item {
    id: frame
    width: 560
    height: 700

    Component {
        id: pageComponent

        ChatInfoPage {
            height: frame.height
        }
    }

    // A room that shows room administration (this build's capabilities never turn it on),
    // over the members of a real room.
    QtObject {
        id: adminRoom

        property string roomId: "room-admin"
        property string subject: "Admins"
        property var members: null
        property bool displayAdminUi: true
        property bool isMemberListEditable: true
        property bool isAdminListEditable: true
        property bool isSubjectEditable: true
        property bool canLeave: true
        property bool isFavorite: false
        property var adminChanges: []

        function setIsAdmin(contact, isAdmin) {
            adminChanges.push({ id: contact.id, isAdmin: isAdmin })
        }
    }

    TestCase {
        name: "ChatInfoPage"
        when: windowShown

        property var page: null

        function roomNamed(subject) {
            return Manager.roomService.roomList.find(room => room.subject === subject) ?? null
        }

        function openPage(room) {
            if (room !== adminRoom) {
                Manager.router.OpenRoom(room)
                compare(Manager.roomService.activeRoom, room)
            }
            page = createTemporaryObject(pageComponent, frame, { room: room })
            verify(page !== null)
            return page
        }

        function part(name) {
            const found = findChild(page, name)
            verify(found, "the page has " + name)
            return found
        }

        function memberNames() {
            const list = part("membersItem")
            const names = []
            for (let row = 0; row < list.count; ++row) {
                list.currentIndex = row
                names.push(list.currentItem.contact.screenName)
            }
            return names
        }

        function initTestCase() {
            tryVerify(() => roomNamed("Planning") !== null, 60000, "Planning is listed")
        }

        function cleanup() {
            Manager.maxRoomMembers = 30
        }

        function test_membersAreListedInOrderOfName() {
            const planning = roomNamed("Planning")
            openPage(planning)
            tryVerify(() => part("membersItem").count >= 2, 60000, "the members are listed")
            const names = memberNames()
            compare(names, names.slice().sort((a, b) => a.toLowerCase() < b.toLowerCase() ? -1 : 1))
            verify(names.some(name => name.startsWith("bob")))
            verify(part("membersHeader").visible)
            verify(!part("adminSelect").visible)
            compare(part("roomSubjectText").text, "Planning")
        }

        function test_theNameEditorStepsAndARefusalReturnsIt() {
            failOnWarning(/Binding loop/)
            openPage(roomNamed("Planning"))
            const link = part("changeSubjectButton")
            verify(link.visible)
            compare(link.text, "EDIT")
            mouseClick(link)
            compare(page.state, "editing")
            compare(link.text, "SAVE")
            compare(part("roomSubjectEdit").text, "Planning")
            mouseClick(link)
            compare(page.state, "ready")
            mouseClick(link)
            // The refusal, not the time-out, ends the wait.
            page.subjectAnswerTimeout = 120000
            part("roomSubjectEdit").text = ""
            // The SDK's refusal may already be handled while the key is, so what the page
            // shows while it waits is recorded as the wait begins.
            let waiting = null
            const record = () => {
                if (page.state === "waiting") {
                    waiting = { "text": link.text, "link": link.enabled,
                                "editor": part("roomSubjectEditItem").enabled }
                }
            }
            page.stateChanged.connect(record)
            keyClick(Qt.Key_Return)
            // The SDK refuses an empty name: the editor comes back with an error line.
            tryCompare(page, "state", "editing", 30000)
            page.stateChanged.disconnect(record)
            verify(waiting !== null, "the page waited for the SDK's answer")
            compare(waiting.text, "UPDATING...")
            verify(!waiting.link)
            verify(!waiting.editor)
            verify(part("subjectError").visible)
            compare(part("roomSubjectEdit").text, "")
            compare(part("roomSubjectText").text, "Planning")
        }

        function test_onlyTheRoomsOwnOutcomeEndsTheWait() {
            failOnWarning(/Binding loop/)
            const planning = roomNamed("Planning")
            openPage(planning)
            page.subjectAnswerTimeout = 300
            mouseClick(part("changeSubjectButton"))
            page.state = "waiting"
            // As the room service tells the outcomes.
            Manager.roomService.SubjectChangedFinished("room-carl", true)
            compare(page.state, "waiting")
            Manager.roomService.SubjectChangedFinished(planning.roomId, true)
            compare(page.state, "ready")
            verify(!part("subjectError").visible)
            // Unanswered: the wait ends after the time-out, with the error line.
            mouseClick(part("changeSubjectButton"))
            page.state = "waiting"
            page.changeSubjectClicked()
            compare(page.state, "waiting")
            tryCompare(page, "state", "editing", 5000)
            verify(part("subjectError").visible)
        }

        function test_thePinChangesColourAtOnce() {
            const planning = roomNamed("Planning")
            openPage(planning)
            const pin = part("favoriteSelected")
            const before = planning.isFavorite
            mouseClick(pin)
            compare(pin.color, before ? Theme.grey : Theme.activeColor)
            mouseClick(pin)
            compare(pin.color, before ? Theme.activeColor : Theme.grey)
        }

        function test_theMemberLimitBoundsTheInvitePanel_data() {
            return [
                { tag: "two places left", extra: 2, enabled: true, maxSelected: 2 },
                { tag: "the room is full", extra: 0, enabled: false, maxSelected: 0 },
            ]
        }
        function test_theMemberLimitBoundsTheInvitePanel(data) {
            const planning = roomNamed("Planning")
            openPage(planning)
            tryVerify(() => planning.members.count >= 2, 60000, "the members are read")
            Manager.maxRoomMembers = planning.members.count + data.extra
            compare(page.maxAdditionalMembers, data.extra)
            const link = part("addContactsToRoomButton")
            verify(link.visible)
            compare(link.enabled, data.enabled)
            compare(link.color, data.enabled ? Theme.iconColor : Theme.grey)
            mouseClick(link)
            const popup = part("addParticipantPopUp")
            compare(popup.visible, data.enabled)
            compare(part("addContactItem").maxSelected, data.maxSelected)
            // The limit follows the server's feature while the page is open.
            Manager.maxRoomMembers = 50
            compare(part("addContactItem").maxSelected, 50 - planning.members.count)
            popup.close()
        }

        function test_administratorsHaveTheirTabWhereTheRoomShowsThem() {
            const planning = roomNamed("Planning")
            tryVerify(() => planning.members.count >= 2, 60000, "the members are read")
            adminRoom.members = planning.members
            adminRoom.adminChanges = []
            openPage(adminRoom)
            verify(part("adminSelect").visible)
            tryVerify(() => part("membersItem").count === planning.members.count, 10000, "every member is listed")
            const everyone = part("membersItem").count
            const membersTab = Pictures.compare(page, "chat-info-members-tab")
            part("adminSelect").currentIndex = 1
            verify(part("modifyAdminsButton").visible)
            verify(!part("addContactsToRoomButton").visible)
            const admins = part("membersItem").count
            const adminsTab = Pictures.compare(page, "chat-info-administrators-tab")
            verify(admins <= everyone)
            mouseClick(part("modifyAdminsButton"))
            compare(part("addContactItem").headerText, "PROMOTE TO ADMIN")
            compare(findChild(part("addContactItem"), "contactList").count, everyone - admins)
            // An id that names no member is passed over, not promoted as a made-up person.
            page.panelSelected(["nobody@example.org", "bob@example.org"])
            compare(adminRoom.adminChanges, [{ id: "bob@example.org", isAdmin: true }])
            verify(!part("addParticipantPopUp").visible)
            verify(membersTab === "", membersTab)
            verify(adminsTab === "", adminsTab)
        }

        function test_deletingTheRoomGoesToTheOverview() {
            Manager.storeRoom("room-doomed", "Doomed", ["dan@example.org"], 1)
            Manager.roomService.searchForNewRooms()
            tryVerify(() => roomNamed("Doomed") !== null, 60000, "the room to delete is listed")
            openPage(roomNamed("Doomed"))
            verify(part("deleteButton").visible)
            mouseClick(part("deleteButton"))
            compare(Manager.router.roomStack.peek.pageTag, PageTag.Overview)
        }
    }
}
