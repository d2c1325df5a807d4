import QtQuick
import QtQuick.Controls
import QtTest
import PageTag
import ContactType
import "qrc:/qml/pages"

// The new conversation page over the real contact and room services: the phone book's people
// (bob, carl, dan and erin Tester), the rooms "Planning" (bob and carl) and "Carl", picks,
// the existing rooms, the title dialog and Call mode.
Item {
    id: frame
    width: 1000
    height: 700

    Component {
        id: pageComponent

        CreateMessage {
            anchors.fill: parent
        }
    }

    // The router's page stack beside a field that held the keys before, as the side menu's
    // search does.
    Component {
        id: stackComponent

        Item {
            anchors.fill: parent

            TextInput {
                objectName: "elsewhere"
                width: 100
                height: 20
            }

            StackView {
                objectName: "stack"
                y: 40
                width: parent.width
                height: parent.height - 40
                focus: true
            }
        }
    }

    Component {
        id: placeholder

        Item {}
    }

    // Stands in for the call service: records the calls started.
    QtObject {
        id: calls

        property bool isInCall: false
        property var started: []

        function canMakeVideoCall() {
            return true
        }

        function startGroupCall(ids, withVideo) {
            started.push({ ids: ids, withVideo: withVideo })
        }
    }

    QtObject {
        id: team
        readonly property string id: "team-nobody"
        readonly property string screenName: "Crew"
        readonly property int type: ContactType.TEAM_TYPE
    }

    TestCase {
        name: "CreateMessage"
        when: windowShown

        property var page: null

        function makePage(tag) {
            page = createTemporaryObject(pageComponent, frame, { pageTag: tag })
            verify(page !== null)
            tryVerify(() => part("contactList").count >= 4, 60000, "the phone book's people are listed")
            return page
        }

        function part(name) {
            return findChild(page, name)
        }

        function shownPeople() {
            const list = part("contactList")
            const names = []
            for (let row = 0; row < list.count; ++row) {
                list.currentIndex = row
                names.push(list.currentItem.contactModel.screenName)
            }
            return names
        }

        function rowNamed(first) {
            const list = part("contactList")
            for (let row = 0; row < list.count; ++row) {
                list.currentIndex = row
                if (list.currentItem.contactModel.screenName.startsWith(first))
                    return list.currentItem
            }
            return null
        }

        function pick(first) {
            const row = rowNamed(first)
            verify(row !== null, first)
            mouseClick(row)
        }

        function picked() {
            return part("contactSearchInput").selectedRecipients.map(record => record.screenName)
        }

        function shownLogosSettled() {
            const list = part("contactList")
            for (let row = 0; row < list.count; ++row) {
                list.currentIndex = row
                if (findChild(list.currentItem, "picture")?.status === Image.Loading)
                    return false
            }
            return true
        }

        function cleanup() {
            Manager.callService = null
            calls.started = []
        }

        function test_peopleAreSortedAndSearchedLiterally() {
            makePage(PageTag.NewMessage)
            const all = shownPeople()
            compare(all, all.slice().sort((a, b) => a.toLowerCase() < b.toLowerCase() ? -1 : 1))
            compare(part("createButton").text, "Create")
            verify(!part("createButton").enabled)
            verify(!part("openExistingButton").visible)
            verify(!part("createVideoButton").visible)
            part("searchInput").text = "ARL"
            compare(shownPeople().length, 1)
            verify(shownPeople()[0].startsWith("carl"))
            part("searchInput").text = "(a)"
            compare(shownPeople().length, 0)
            part("searchInput").text = "carl"
            pick("carl")
            compare(part("searchInput").text, "")
            verify(shownPeople().length >= 4)
        }

        function test_theRoomOfTheChosenPeopleIsFoundAndOpened() {
            makePage(PageTag.NewMessage)
            pick("bob")
            pick("carl")
            pick("bob")
            compare(picked().length, 2)
            tryVerify(() => part("existingChat_0") !== null, 60000, "the room of bob and carl is found")
            compare(findChild(part("existingChat_0"), "subjectLine").text, "Planning")
            verify(part("openExistingButton").visible)
            compare(part("createButton").text, "Create new")
            // Clicked where the row has placed the button just shown, as the user sees it.
            tryVerify(() => !isPolishScheduled(part("buttonRow")), 10000, "the button row to be laid out")
            mouseClick(part("openExistingButton"))
            const top = Manager.router.roomStack.peek
            compare(top.pageTag, PageTag.Room)
            compare(top.activeRoom, Manager.roomService.getRoom(top.activeRoom.roomId))
            compare(top.activeRoom.subject, "Planning")
        }

        // However the page was reached, what the user types goes into its search: also when a
        // field outside the stack held the keys, and when the search was clicked while the
        // page was still sliding in.
        function test_theSearchTakesTheKeysWhenThePageIsPushed_data() {
            return [
                { tag: "typed at once", before: "", clickDuringPush: false },
                { tag: "another field held the keys", before: "elsewhere", clickDuringPush: false },
                { tag: "the search clicked while the page slid in", before: "", clickDuringPush: true },
            ]
        }

        function test_theSearchTakesTheKeysWhenThePageIsPushed(data) {
            const holder = createTemporaryObject(stackComponent, frame)
            const stack = findChild(holder, "stack")
            if (data.before !== "")
                findChild(holder, data.before).forceActiveFocus()
            else
                stack.forceActiveFocus()
            // The router's first page comes without a transition; the next one slides in.
            stack.push(placeholder, {}, StackView.Immediate)
            page = stack.push(pageComponent, { pageTag: PageTag.NewMessage })
            if (data.clickDuringPush) {
                verify(stack.busy)
                mouseClick(part("searchInput"))
            }
            tryVerify(() => !stack.busy, 10000, "the push's transition to end")
            tryVerify(() => part("contactList").count >= 4, 60000, "the phone book's people are listed")
            keyClick(Qt.Key_C)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_R)
            compare(part("searchInput").text, "car")
            verify(shownPeople().every(name => name.toLowerCase().includes("car")), shownPeople().join())
        }

        function test_removingTheLastChipEmptiesTheExistingRooms() {
            makePage(PageTag.NewMessage)
            pick("carl")
            tryVerify(() => part("existingChats").visible, 60000, "carl's room is found")
            mouseClick(findChild(part("chip_0"), "closeIcon"))
            verify(!part("existingChats").visible)
            compare(part("createButton").text, "Create")
            verify(!part("createButton").enabled)
        }

        function test_aTeamStandsAlone() {
            makePage(PageTag.NewMessage)
            const dialog = part("messageDialog")
            pick("dan")
            page.contactClicked(team)
            verify(dialog.visible)
            dialog.close()
            compare(picked(), [rowNamed("dan").contactModel.screenName])
        }

        function test_theTitleDialogWantsACharacterAndTheSdksRules() {
            makePage(PageTag.NewMessage)
            pick("dan")
            pick("erin")
            mouseClick(part("createButton"))
            const dialog = part("subjectDialog")
            tryVerify(() => dialog.opened)
            const ok = part("subjectDialogButtonOk")
            const title = part("createMessageSubjectNameText")
            verify(!ok.enabled)
            keyClick(Qt.Key_Return)
            verify(dialog.opened)
            title.text = "Launch "
            verify(ok.enabled)
            mouseClick(part("subjectDialogButtonCancel"))
            tryVerify(() => !dialog.visible)
            compare(title.text, "")
            mouseClick(part("createButton"))
            tryVerify(() => dialog.opened)
            verify(!ok.enabled)
            title.text = "Launch "
            mouseClick(ok)
            tryVerify(() => !dialog.visible)
            verify(part("problemLine").visible)
            verify(part("problemLine").text.startsWith("A title cannot"))
            verify(Manager.router.roomStack.peek?.activeRoom?.subject !== "Launch ", "no room was made")
        }

        // The page as the user sees it with two people picked over their room, and with a team,
        // the people's list narrowed by a typed name (the logos of dan and erin are missing,
        // and a missing logo takes a minute to be given up).
        function test_pictures_data() {
            return [
                { tag: "people", picture: "new-conversation-people", people: ["bob", "carl"], team: false,
                    typed: "arl" },
                { tag: "team", picture: "new-conversation-team", people: [], team: true, typed: "BO" },
            ]
        }

        function test_pictures(data) {
            makePage(PageTag.NewMessage)
            for (const first of data.people)
                pick(first)
            if (data.team)
                page.contactClicked(team)
            if (data.people.length > 0)
                tryVerify(() => part("existingChat_0") !== null, 60000, "the room of the people picked")
            part("searchInput").text = data.typed
            compare(shownPeople().length, 1)
            // The people's logos come from the engine before the picture.
            tryVerify(() => shownLogosSettled(), 60000, "the people's logos loaded")
            part("contactList").positionViewAtBeginning()
            waitForItemPolished(page)
            const difference = Pictures.compare(page, data.picture)
            verify(difference === "", difference)
        }

        function test_callModeCallsAndGoesToTheOverview_data() {
            return [
                { tag: "call", button: "createButton", video: false },
                { tag: "video call", button: "createVideoButton", video: true },
            ]
        }
        function test_callModeCallsAndGoesToTheOverview(data) {
            Manager.callService = calls
            makePage(PageTag.NewCall)
            verify(!part("existingChats").visible)
            verify(!part("openExistingButton").visible)
            verify(part("createVideoButton").visible)
            pick("bob")
            calls.isInCall = true
            verify(!part(data.button).enabled)
            calls.isInCall = false
            verify(part(data.button).enabled)
            mouseClick(part(data.button))
            compare(calls.started.length, 1)
            compare(calls.started[0].withVideo, data.video)
            compare(calls.started[0].ids, ["bob@example.org"])
            compare(Manager.router.roomStack.peek.pageTag, PageTag.Overview)
        }
    }
}
