import QtQuick
import QtTest
import PageTag
import Tavimo
import "qrc:/qml/pages"

// The recents page over the real contact service of an engine whose calls are stored in its
// call history and listed in the recent calls as the service lists them: two days of calls
// with Bob and Carol of the demo phone book, one of them a group call with both.
Rectangle {
    id: frame

    width: 600
    height: 620
    color: "white"

    Component {
        id: pageComponent

        RecentsPage {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "RecentsPage"
        when: windowShown

        readonly property int hour: 3600000
        // 9 and 10 December 2026, midnight UTC, which is midnight in London in winter.
        readonly property double ninth: Date.UTC(2026, 11, 9)
        readonly property double tenth: Date.UTC(2026, 11, 10)
        property bool callsListed: false
        property var page: null

        function child(name) {
            const found = findChild(page, name)
            verify(found, "the page has " + name)
            return found
        }

        function open() {
            page = createTemporaryObject(pageComponent, frame)
            verify(page, "the page was made")
            waitForRendering(page)
        }

        function rowValues(role) {
            const list = child("recentsList")
            const values = []
            for (let row = 0; row < list.count; ++row)
                values.push(list.model.data(list.model.index(row, 0), role))
            return values
        }

        // The days of the dividers shown, top to bottom: a row whose section differs from the one
        // before it has the divider of its section above it, which is placed right there (the
        // list parks the dividers it no longer uses, still visible, out of sight).
        function dividers() {
            const list = child("recentsList")
            const texts = []
            for (let index = 0; index < list.count; ++index) {
                const row = list.itemAtIndex(index)
                verify(row, "row " + index + " is made")
                if (row.ListView.section === row.ListView.previousSection)
                    continue
                const divider = dividerAbove(list, row)
                verify(divider, "a divider above row " + index)
                compare(divider.date.getTime(), Number(row.ListView.section))
                texts.push(divider.dividerText)
            }
            return texts
        }

        function dividerAbove(list, row) {
            const items = list.contentItem.children
            for (let index = 0; index < items.length; ++index) {
                const item = items[index]
                if (item.objectName === "dayDivider" && item.y < row.y
                        && item.y + item.height + list.spacing >= row.y)
                    return item
            }
            return null
        }

        function type(text) {
            const field = child("searchInputTextEdit")
            field.forceActiveFocus()
            for (const character of text)
                keyClick(character)
        }

        function row(name) {
            const names = rowValues(CallHistoryModel.NameRole)
            const index = names.indexOf(name)
            verify(index >= 0, "a row of " + name + " in " + names)
            return child("call_" + index)
        }

        // The first half of the calls goes in front of the list, the second behind it, as an
        // ended call and the first load put them: the list holds neither in the order shown.
        function listTheCalls() {
            if (callsListed)
                return
            Manager.storeCall("bob@example.org", ninth + 10 * hour, 125000, true, 0)
            Manager.storeCall("carol@example.org", ninth + 15 * hour, 0, false, 2)
            compare(Manager.listStoredCalls(true), 2)
            Manager.storeGroupCall([
                {userId: "bob@example.org", start: tenth + 9 * hour, length: 600000, outgoing: true,
                    status: 0},
                {userId: "carol@example.org", start: tenth + 9 * hour + 5000, length: 595000, outgoing: true,
                    status: 0}
            ])
            Manager.storeCall("bob@example.org", tenth + 11 * hour, 42000, false, 0)
            Manager.storeCall("carol@example.org", ninth + 8 * hour, 3000, true, 2)
            compare(Manager.listStoredCalls(false), 3)
            callsListed = true
        }

        function initTestCase() {
            Manager.useDemoPhoneBook(["alice", "bob", "carol"])
            tryVerify(() => Manager.contactService.getContact("carol@example.org")?.firstName === "Carol",
                      60000,
                      "the demo phone book is read")
        }

        function init() {
            Manager.router.OpenRecents()
        }

        // Runs before the calls are listed: the functions run in the order of their names.
        function test_aFreshEngineShowsOnlyTheSearchFieldAndAnEmptyList() {
            open()
            verify(child("recentsSearch").focus)
            compare(child("recentsSearch").hintText, "Search recent contacts")
            compare(child("recentsList").count, 0)
            compare(dividers(), [])
            // A lone parenthesis is a text like any other, not a broken pattern.
            type("(")
            compare(child("recentsList").count, 0)
            compare(child("recentsList").model.searchText, "(")
        }

        function test_callsShowNewestFirstUnderTheirDays() {
            listTheCalls()
            open()
            tryCompare(child("recentsList"), "count", 5)
            compare(rowValues(CallHistoryModel.StartRole).map(start => Number(start)),
                    [tenth + 11 * hour, tenth + 9 * hour, ninth + 15 * hour, ninth + 10 * hour,
                     ninth + 8 * hour])
            compare(rowValues(CallHistoryModel.NameRole),
                    ["Bob Demo", "Bob Demo, Carol Demo", "Carol Demo", "Bob Demo", "Carol Demo"])
            compare(dividers(), ["Thursday, December 10, 2026", "Wednesday, December 9, 2026"])
        }

        function test_missedCallsShowTheMissedIconOfTheirDirection() {
            listTheCalls()
            open()
            tryCompare(child("recentsList"), "count", 5)
            const icons = []
            for (let index = 0; index < 5; ++index) {
                const source = String(findChild(child("call_" + index), "callIcon").source)
                icons.push(source.substring(source.lastIndexOf("/") + 1))
            }
            compare(icons, ["call-received.svg", "call-made.svg", "call-received-missed.svg", "call-made.svg",
                            "call-made-missed.svg"])
        }

        function test_searchAcrossDaysKeepsEachDayUnderItsDivider() {
            listTheCalls()
            open()
            tryCompare(child("recentsList"), "count", 5)
            type("CAROL")
            compare(rowValues(CallHistoryModel.NameRole),
                    ["Bob Demo, Carol Demo", "Carol Demo", "Carol Demo"])
            compare(dividers(), ["Thursday, December 10, 2026", "Wednesday, December 9, 2026"])
            child("searchInputTextEdit").text = "mo, c"
            compare(rowValues(CallHistoryModel.NameRole), ["Bob Demo, Carol Demo"])
            compare(dividers(), ["Thursday, December 10, 2026"])
        }

        function test_groupRowOpensItsHistoryAndAPersonsRowTheirPage() {
            listTheCalls()
            open()
            tryCompare(child("recentsList"), "count", 5)
            mouseClick(row("Bob Demo, Carol Demo"))
            const group = Manager.router.roomStack.peek
            compare(group.pageTag, PageTag.GroupCall)
            compare(group.friendlyName, "Bob Demo, Carol Demo")
            compare(group.groupCallModel.allContactIds(), ["bob@example.org", "carol@example.org"])
            Manager.router.PopPage()
            mouseClick(child("call_2"))
            compare(Manager.router.roomStack.peek.pageTag, PageTag.PersonContact)
            compare(Manager.router.roomStack.peek.contactId, "carol@example.org")
        }

        function test_pictureOfTwoDays() {
            listTheCalls()
            open()
            tryCompare(child("recentsList"), "count", 5)
            waitForItemPolished(page)
            const difference = Pictures.compare(page, "recents-two-days")
            verify(difference === "", difference)
        }
    }
}
