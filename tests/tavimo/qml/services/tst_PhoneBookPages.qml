import QtQuick
import QtTest
import PageTag
import Tavimo
import "qrc:/qml"
import "qrc:/qml/pages"

// The phone-book pages over the demo organisation's phone book, read by the real contact
// service: three companies with the departments Sales and Engineering, four teams, and
// alice, bob, carol, dave, erin and nora at Northwind Trading's Sales.
Rectangle {
    id: frame

    width: 800
    height: 700
    color: "white"

    Component {
        id: contactsComponent

        ContactPage {
            width: frame.width
            height: frame.height
        }
    }

    Component {
        id: departmentsComponent

        DepartmentListPage {
            width: frame.width
            height: frame.height
            contactType: 3
        }
    }

    Component {
        id: departmentComponent

        ContactListPage {
            width: frame.width
            height: frame.height
            companyName: "Northwind Trading"
        }
    }

    Component {
        id: personComponent

        ContactDetailsPage {
            width: frame.width
            height: frame.height
        }
    }

    Component {
        id: teamComponent

        TeamDetailsPage {
            width: frame.width
            height: frame.height
        }
    }

    // Stands in for the call service: a call can be running and take participants or not,
    // video calls can be possible.
    QtObject {
        id: calls

        property bool isInCall: false
        property var activeCall: null
        property bool video: false
        property var requests: []

        function canMakeVideoCall() {
            return video
        }

        function startCall(id, withVideo) {
            requests.push("start " + id + (withVideo ? " with video" : ""))
        }

        function inviteToCall(ids) {
            requests.push("invite " + ids.join(","))
            return true
        }

        function startGroupCall(ids, withVideo) {
            requests.push("group " + ids.join(",") + (withVideo ? " with video" : ""))
        }
    }

    TestCase {
        id: test
        name: "PhoneBookPages"
        when: windowShown

        property var page: null
        readonly property var demoUsers: ["alice", "bob", "carol", "dave", "erin", "nora"]
        property var droppedCompanies: []
        // Whether the test had the engine download a phone book without Erin.
        property bool erinLeaves: false

        function child(name) {
            const found = findChild(page, name)
            verify(found, "the page has " + name)
            return found
        }

        // A role of every row of the list's model, also of rows scrolled out of view.
        function rowValues(list, role) {
            const values = []
            for (let row = 0; row < list.count; ++row)
                values.push(list.model.data(list.model.index(row, 0), role))
            return values
        }

        function rowNames(list) {
            return rowValues(list, ContactModel.ScreenNameRole)
        }

        // The letter tiles' texts, and which tile is highlighted (-1 for ALL, none: -2).
        function letterTiles() {
            const labels = []
            for (let index = 0; findChild(page, "letter_" + index) !== null; ++index)
                labels.push(findChild(page, "letter_" + index).children[0].text)
            return labels
        }

        function highlightedLetter() {
            if (Qt.colorEqual(child("letter_all").color, Theme.defaultColor))
                return "ALL"
            for (let index = 0; findChild(page, "letter_" + index) !== null; ++index) {
                const tile = findChild(page, "letter_" + index)
                if (Qt.colorEqual(tile.color, Theme.defaultColor))
                    return tile.children[0].text
            }
            return ""
        }

        function chooseLetter(letter) {
            const index = letterTiles().indexOf(letter)
            verify(index >= 0, "a tile " + letter)
            const tile = child("letter_" + index)
            waitForItemPolished(tile.parent)
            mouseClick(tile)
        }

        // As a click on the tab does (where the bar places its buttons is the bar's own look).
        function chooseTab(index) {
            child("tabBar").setCurrentIndex(index)
            compare(child("tabBar").currentIndex, index)
        }

        function type(text) {
            const field = child("searchInputTextEdit")
            field.forceActiveFocus()
            for (const character of text)
                keyClick(character)
        }

        function open(component, properties) {
            page = createTemporaryObject(component, frame, properties ?? {})
            verify(page, "the page was made")
            return page
        }

        function initTestCase() {
            Manager.callService = calls
            Manager.useDemoPhoneBook(demoUsers)
            tryVerify(() => Manager.contactService.getTeam("team-1") !== null
                      && Manager.contactService.getCompany("Harbour Logistics") !== null
                      && Manager.contactService.contactList.size >= 41, 60000, "the demo phone book is read")
        }

        function init() {
            calls.isInCall = false
            calls.activeCall = null
            calls.video = false
            calls.requests = []
            Manager.router.OpenContacts()
        }

        function dropCompany(company) {
            droppedCompanies.push(company)
            verify(Manager.listCompany(company, false), "the phone book is read again")
            tryVerify(() => Manager.contactService.getCompany(company) === null, 60000,
                      company + " left the phone book")
        }

        // The companies that the test took out of the phone book come back.
        function cleanup() {
            for (const company of droppedCompanies) {
                verify(Manager.listCompany(company, true), "the phone book is read again")
                tryVerify(() => Manager.contactService.getCompany(company) !== null, 60000,
                          company + " is in the phone book again")
            }
            droppedCompanies = []
            if (erinLeaves) {
                Manager.useDemoPhoneBook(demoUsers)
                tryVerify(() => Manager.contactService.canStartNewConversation("erin@example.org"), 60000,
                          "Erin is in the phone book again")
                erinLeaves = false
            }
        }

        function test_theTabsListPersonsTeamsAndCompanies() {
            open(contactsComponent)
            const list = child("contactsList")
            tryCompare(list, "count", 41)
            compare(child("tabBar").currentIndex, 0)
            compare(highlightedLetter(), "ALL")
            compare(child("searchInputTextEdit").text, "")
            verify(child("searchInputTextEdit").activeFocus)
            const persons = rowNames(list)
            verify(persons.includes("Carol Demo"), persons)
            compare(persons.slice().sort(), persons)
            chooseTab(1)
            tryCompare(list, "count", 4)
            compare(rowNames(list), ["Launch", "Planning", "Quality", "Support"])
            compare(letterTiles(), ["L", "P", "Q", "S"])
            chooseTab(2)
            tryCompare(list, "count", 3)
            compare(rowNames(list), ["Bluefield Labs", "Harbour Logistics", "Northwind Trading"])
            verify(child("company_0"))
        }

        function test_aLetterAndATypedTextExcludeEachOther() {
            open(contactsComponent)
            const list = child("contactsList")
            tryCompare(list, "count", 41)
            chooseLetter("B")
            compare(highlightedLetter(), "B")
            tryVerify(() => list.count > 0 && list.count < 41)
            const bees = rowNames(list)
            // A letter lists the names it begins in either case ("bob Tester" stands under B).
            verify(bees.every(name => name.toUpperCase().startsWith("B")), bees)
            verify(bees.some(name => name.toLowerCase().startsWith("bob")), bees)
            // Typing drops the letter's highlight and searches the whole list.
            type("bo")
            compare(highlightedLetter(), "ALL")
            tryVerify(() => rowNames(list).some(name => name.toLowerCase().startsWith("bob")))
            verify(rowNames(list).some(name => !name.startsWith("B")) || list.count < bees.length)
            // A letter empties the search.
            chooseLetter("C")
            compare(child("searchInputTextEdit").text, "")
            tryVerify(() => rowNames(list).every(name => name.toUpperCase().startsWith("C")))
            // Another tab clears both.
            chooseTab(1)
            compare(highlightedLetter(), "ALL")
            compare(child("searchInputTextEdit").text, "")
            tryCompare(list, "count", 4)
            chooseTab(0)
            tryCompare(list, "count", 41)
        }

        function test_aCompanysDepartments() {
            open(departmentsComponent, {companyName: "Northwind Trading"})
            const list = child("departmentsList")
            tryCompare(list, "count", 2)
            compare(rowNames(list), ["Engineering", "Sales"])
            compare(letterTiles(), ["E", "S"])
            chooseLetter("S")
            tryCompare(list, "count", 1)
            type("ENG")
            compare(highlightedLetter(), "ALL")
            tryCompare(list, "count", 1)
            compare(rowNames(list), ["Engineering"])
            mouseClick(child("department_0"))
            compare(Manager.router.roomStack.peek.departmentName, "Engineering")
        }

        // Back to the page below the company's, with what was opened from it: its rows would be
        // those of a company that no longer exists. Another company's leaving keeps it open.
        function test_aCompanyThatLeavesThePhoneBookTakesItsPageBack() {
            const stack = Manager.router.roomStack
            Manager.router.PushCompany(Manager.contactService.getCompany("Harbour Logistics"))
            Manager.router.PushDepartment("Harbour Logistics", "Sales")
            compare(stack.length, 3)
            open(departmentsComponent, {companyName: "Harbour Logistics"})
            tryCompare(child("departmentsList"), "count", 2)
            dropCompany("Bluefield Labs")
            compare(stack.length, 3)
            compare(child("departmentsList").count, 2)
            dropCompany("Harbour Logistics")
            tryCompare(stack, "length", 1, 60000, "the company's pages were taken back")
            compare(stack.peek.pageTag, PageTag.Contacts)
        }

        function test_anUnknownCompanyHasNoDepartments() {
            open(departmentsComponent, {companyName: "Nowhere Ltd"})
            compare(child("departmentsList").count, 0)
            compare(letterTiles(), [])
        }

        // The department's name, not its company, picks the people, exactly as written.
        function test_aDepartmentsPeopleAcrossCompanies_data() {
            return [
                {tag: "Engineering", department: "Engineering", count: 18},
                {tag: "another case", department: "sales", count: 0}
            ]
        }

        function test_aDepartmentsPeopleAcrossCompanies(data) {
            open(departmentComponent, {departmentName: data.department})
            const list = child("departmentContactsList")
            tryCompare(list, "count", data.count)
            const companies = new Set(rowValues(list, ContactModel.CompanyRole))
            compare(companies.size, data.count === 0 ? 0 : 3)
            compare(letterTiles().length > 0, data.count > 0)
        }

        function test_aLetterStaysHighlightedWhileADepartmentIsSearched() {
            open(departmentComponent, {departmentName: "Engineering"})
            const list = child("departmentContactsList")
            tryCompare(list, "count", 18)
            const first = letterTiles()[0]
            chooseLetter(first)
            tryVerify(() => list.count < 18)
            type("e")
            compare(highlightedLetter(), first)
            tryVerify(() => list.count > 0 && rowNames(list).every(name => name.toLowerCase().includes("e")))
        }

        function test_aPersonsPage() {
            open(personComponent, {contactId: "carol@example.org"})
            compare(child("name").text, "Carol Demo")
            compare(child("company").text, "Northwind Trading")
            compare(child("department").text, "Sales")
            verify(child("noCalls").visible)
            compare(child("callHistoryList").count, 0)
            compare(child("callButton").text, "Call")
            verify(child("messageButton").enabled)
            verify(!child("videoCallButton").visible)
            mouseClick(child("callButton"))
            compare(calls.requests, ["start carol@example.org"])
        }

        // Dave's calls, newest first with a header above each day's newest: 10 December 2026 has
        // two, the 11th and the 14th one each.
        function storeDavesCalls() {
            const day = 24 * 3600000
            const tenth = Date.UTC(2026, 11, 10, 9, 0)
            Manager.storeCall("dave@example.org", tenth, 59000, true, 0)
            Manager.storeCall("dave@example.org", tenth + 6 * 3600000, 25 * 3600000, false, 1)
            Manager.storeCall("dave@example.org", tenth + day + 3600000, 3907000, true, 11)
            Manager.storeCall("dave@example.org", tenth + 4 * day - 30 * 60000, 61000, false, 0)
        }

        function test_aHistoryGroupsTheCallsByDay() {
            storeDavesCalls()
            open(personComponent, {contactId: "dave@example.org"})
            const list = child("callHistoryList")
            compare(list.count, 7)
            verify(!child("noCalls").visible)
            const rows = []
            for (let row = 0; row < list.count; ++row) {
                list.positionViewAtIndex(row, ListView.Contain)
                const item = list.itemAtIndex(row).item
                rows.push(item.dividerText ?? [findChild(item, "historyStart").text,
                    findChild(item, "historyDirection").text, findChild(item, "historyEndReason").text,
                    findChild(item, "historyDuration").text].join(" | "))
            }
            compare(rows, [
                "Monday, December 14, 2026",
                "08:30 | Incoming audio call | Call Ended | 01:01",
                "Friday, December 11, 2026",
                "10:00 | Outgoing audio call | Call refused: not encrypted | 01:05:07",
                "Thursday, December 10, 2026",
                "15:00 | Incoming audio call | Call was rejected | 25:00:00",
                "09:00 | Outgoing audio call | Call Ended | 00:59"
            ])
        }

        // The person's buttons as text: the call button's text and whether it is enabled, whether
        // Message is enabled, whether Video call is shown and enabled.
        function personsButtons() {
            const call = child("callButton")
            const video = child("videoCallButton")
            const message = child("messageButton").enabled ? "message" : "no message"
            const shown = video.visible ? (video.enabled ? "video" : "video disabled") : "no video"
            return `${call.text} | ${call.enabled ? "callable" : "not callable"} | ${message} | ${shown}`
        }

        // The buttons are worked out again whenever the call state or the phone book changes while
        // the page is open.
        function test_thePersonsButtonsFollowTheCallStateAndThePhoneBook() {
            calls.video = true
            open(personComponent, {contactId: "erin@example.org"})
            compare(personsButtons(), "Call | callable | message | video")
            calls.activeCall = {canAddNewParticipant: true}
            calls.isInCall = true
            compare(personsButtons(), "Invite to call | callable | message | video disabled")
            calls.activeCall = {canAddNewParticipant: false}
            compare(personsButtons(), "Invite to call | not callable | message | video disabled")
            calls.isInCall = false
            calls.activeCall = null
            compare(personsButtons(), "Call | callable | message | video")
            erinLeaves = true
            Manager.useDemoPhoneBook(demoUsers.filter(user => user !== "erin"))
            tryCompare(child("messageButton"), "enabled", false, 60000, "Erin left the phone book")
            compare(personsButtons(), "Call | not callable | no message | video disabled")
        }

        function test_noCallsAlsoWithoutAHistory() {
            open(personComponent, {contactId: "nobody@example.org"})
            verify(child("noCalls").visible)
            verify(!child("messageButton").enabled)
        }

        function test_theStarFollowsTheFavourites() {
            open(personComponent, {contactId: "carol@example.org"})
            const star = child("favoriteSelected")
            compare(star.color, Theme.grey)
            mouseClick(star)
            tryCompare(star, "color", Theme.favoriteColor, 60000, "the favourites list reported carol")
            mouseClick(star)
            tryCompare(star, "color", Theme.grey, 60000, "the favourites list reported carol gone")
        }

        function test_aTeamsPage() {
            open(teamComponent, {contactId: "team-1"})
            compare(child("teamName").text, "Support")
            const list = child("alphaSortedContactListview")
            tryVerify(() => list.count > 0)
            const ids = rowValues(list, ContactModel.IdRole)
            compare(ids.slice().sort(), ids)
            verify(ids.includes("bob@example.org"), ids)
            verify(child("messageButton").visible)
            mouseClick(child("callButton"))
            compare(calls.requests, ["group team-1"])
            compare(Manager.router.roomStack.peek.pageTag, PageTag.Overview)
        }

        // Erin's calls: one on each of two days.
        function storeErinsCalls() {
            const day = Date.UTC(2026, 11, 7, 14, 30)
            Manager.storeCall("erin@example.org", day, 125000, true, 0)
            Manager.storeCall("erin@example.org", day + 24 * 3600000, 42000, false, 2)
        }

        function test_pictures_data() {
            return [
                {tag: "contacts", component: contactsComponent, tab: 0, count: 41, picture: "phone-book-contacts"},
                {tag: "teams", component: contactsComponent, tab: 1, count: 4, picture: "phone-book-teams"},
                {tag: "organisation", component: contactsComponent, tab: 2, count: 3,
                    picture: "phone-book-organisation"},
                {tag: "a department's people", component: departmentComponent, properties: {departmentName: "Sales"},
                    list: "departmentContactsList", count: 23, picture: "phone-book-department"},
                {tag: "a person with calls", component: personComponent,
                    properties: {contactId: "erin@example.org"}, list: "callHistoryList", count: 4,
                    calls: storeErinsCalls, picture: "phone-book-person"},
                {tag: "a team", component: teamComponent, properties: {contactId: "team-1"},
                    list: "alphaSortedContactListview", count: 11, picture: "phone-book-team"}
            ]
        }

        function test_pictures(data) {
            if (data.calls)
                data.calls()
            open(data.component, data.properties)
            if (data.tab !== undefined)
                chooseTab(data.tab)
            tryCompare(child(data.list ?? "contactsList"), "count", data.count)
            waitForItemPolished(page)
            const difference = Pictures.compare(page, data.picture)
            verify(difference === "", difference)
        }

        function test_anUnknownTeamShowsNoButtons() {
            open(teamComponent, {contactId: "team-9"})
            compare(child("teamName").text, "")
            verify(!child("messageButton").visible)
            verify(!child("callButton").visible)
        }
    }
}
