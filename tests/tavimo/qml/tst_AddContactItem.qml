import QtQuick
import QtTest
import ContactType
import "qrc:/qml"
import "qrc:/qml/components"

// The add-contact panel over a list of rows: sorted and literally searched names, picks,
// CANCEL, INVITE and clear(), and a limit that reaches nought while the panel is open.
Item {
    width: 500
    height: 600

    // Rows as a contact model gives them; a list element may not name a role "id".
    ListModel {
        id: rows
        Component.onCompleted: {
            append({ id: "bob", screenName: "bob (Sales)", type: 1, company: "Acme" })
            append({ id: "ann", screenName: "Anna+1", type: 1, company: "" })
            append({ id: "cy", screenName: "Cyan", type: 1, company: "Acme" })
            append({ id: "dan", screenName: "dan", type: 1, company: "" })
        }
    }

    ListModel {
        id: noRows
    }

    AddContactItem {
        id: panel
        anchors.fill: parent
        model: rows
        headerText: "Add people"
    }

    SignalSpy {
        id: closes
        target: panel
        signalName: "close"
    }

    SignalSpy {
        id: picks
        target: panel
        signalName: "selected"
    }

    TestCase {
        name: "AddContactItem"
        when: windowShown

        function part(name) {
            return findChild(panel, name)
        }

        function shown() {
            const list = part("contactList")
            const names = []
            for (let row = 0; row < list.count; ++row) {
                list.currentIndex = row
                names.push(list.currentItem.contactModel.screenName)
            }
            return names
        }

        function clickRow(index) {
            const list = part("contactList")
            list.currentIndex = index
            list.positionViewAtIndex(index, ListView.Contain)
            mouseClick(list.currentItem)
        }

        function search(text) {
            part("searchInput").text = text
        }

        function init() {
            panel.model = rows
            panel.maxSelected = 1
            part("recipients").clear()
            search("")
            closes.clear()
            picks.clear()
        }

        function test_rowsAreSortedIgnoringCaseAndSearchedLiterally_data() {
            return [
                { tag: "everyone", text: "", names: ["Anna+1", "bob (Sales)", "Cyan", "dan"] },
                { tag: "two letters any case", text: "AN", names: ["Anna+1", "Cyan", "dan"] },
                { tag: "parenthesis", text: "(", names: ["bob (Sales)"] },
                { tag: "plus", text: "+1", names: ["Anna+1"] },
                { tag: "full stop", text: ".", names: [] },
            ]
        }
        function test_rowsAreSortedIgnoringCaseAndSearchedLiterally(data) {
            search(data.text)
            compare(shown(), data.names)
        }

        function test_aPickAddsTheRowOnceAndOpensNoPage() {
            Manager.reset()
            verify(!part("inviteButton").enabled)
            clickRow(1)
            clickRow(1)
            compare(part("recipients").selectedRecipients.map(record => record.id), ["bob"])
            compare(Manager.pushedPage, "")
            verify(part("inviteButton").enabled)
            clickRow(0)
            compare(part("recipients").selectedRecipients.map(record => record.id), ["ann"])
        }

        function test_inviteHandsTheIdsInOrderEachTime() {
            panel.maxSelected = 3
            clickRow(3)
            clickRow(0)
            mouseClick(part("inviteButton"))
            mouseClick(part("inviteButton"))
            compare(picks.count, 2)
            compare(picks.signalArguments[1][0], ["dan", "ann"])
            compare(closes.count, 0)
        }

        function test_cancelKeepsEverythingAndClearKeepsTheText() {
            clickRow(0)
            search("a")
            mouseClick(part("cancelButton"))
            compare(closes.count, 1)
            compare(part("recipients").selectedRecipients.length, 1)
            verify(part("inviteButton").enabled)
            panel.clear()
            compare(closes.count, 2)
            compare(part("recipients").selectedRecipients.length, 0)
            verify(!part("inviteButton").enabled)
            compare(part("searchInput").text, "a")
        }

        function test_removingTheLastChipDisablesInvite() {
            clickRow(0)
            waitForItemPolished(part("flow"))
            mouseClick(findChild(part("chip_0"), "closeIcon"))
            verify(!part("inviteButton").enabled)
        }

        function test_aFullRoomRefusesPicksAndInvites() {
            panel.maxSelected = 2
            clickRow(0)
            clickRow(1)
            panel.maxSelected = 1
            verify(!part("inviteButton").enabled)
            panel.maxSelected = 0
            clickRow(2)
            compare(part("recipients").selectedRecipients.map(record => record.id), ["ann", "bob"])
            verify(!part("inviteButton").enabled)
        }

        function test_anEmptyModelShowsNothingAndInviteStaysOff() {
            panel.model = noRows
            compare(part("contactList").count, 0)
            verify(!part("inviteButton").enabled)
        }
    }
}
