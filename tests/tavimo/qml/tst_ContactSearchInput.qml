import QtQuick
import QtTest
import ContactType
import "qrc:/qml"
import "qrc:/qml/components"

// The recipient field: its ordered, de-duplicated copies of the picked rows, the limit on
// their number, the chips and the search line.
Item {
    width: 500
    height: 400

    ContactSearchInput {
        id: field
        width: 400
    }

    SignalSpy {
        id: changes
        target: field
        signalName: "recipientsChanged"
    }

    SignalSpy {
        id: texts
        target: field
        signalName: "textChanged"
    }

    TestCase {
        name: "ContactSearchInput"
        when: windowShown

        function row(letter) {
            return { id: letter.toLowerCase() + "@example.org", screenName: letter, type: ContactType.CONTACT_TYPE }
        }

        function names() {
            return field.selectedRecipients.map(record => record.screenName)
        }

        function init() {
            field.clear()
            field.maxSelected = 1
            findChild(field, "searchInput").text = ""
            changes.clear()
            texts.clear()
        }

        function pick(letters) {
            for (const letter of letters)
                field.addRecipient(row(letter))
        }

        function test_theLimitKeepsTheNewestPicks_data() {
            return [
                { tag: "one replaces", max: 1, picks: "AB", kept: ["B"], changes: 2 },
                { tag: "three keep the newest three", max: 3, picks: "ABCD", kept: ["B", "C", "D"], changes: 4 },
                { tag: "a second pick of the same row", max: 3, picks: "AA", kept: ["A"], changes: 1 },
                { tag: "none may be picked", max: 0, picks: "AB", kept: [], changes: 0 },
                { tag: "below none", max: -2, picks: "A", kept: [], changes: 0 },
            ]
        }
        function test_theLimitKeepsTheNewestPicks(data) {
            field.maxSelected = data.max
            pick(data.picks)
            compare(names(), data.kept)
            compare(changes.count, data.changes)
            compare(findChild(field, "chips").count, data.kept.length)
        }

        function test_aLowerLimitTrimsOnlyAtTheNextPick() {
            field.maxSelected = 4
            pick("ABCD")
            field.maxSelected = 2
            compare(names(), ["A", "B", "C", "D"])
            pick("E")
            compare(names(), ["D", "E"])
        }

        function test_recordsAreCopiesOfTheRows() {
            field.maxSelected = 5
            const picked = row("A")
            field.addRecipient(picked)
            picked.screenName = "changed"
            picked.id = "other"
            compare(field.selectedRecipients[0], { id: "a@example.org", screenName: "A", type: ContactType.CONTACT_TYPE })
        }

        function test_aChipsCloseIconRemovesItsRecord() {
            field.maxSelected = 5
            pick("ABC")
            changes.clear()
            waitForItemPolished(findChild(field, "flow"))
            mouseClick(findChild(findChild(field, "chip_1"), "closeIcon"))
            compare(names(), ["A", "C"])
            compare(changes.count, 1)
            waitForItemPolished(findChild(field, "flow"))
            mouseClick(findChild(findChild(field, "chip_0"), "label"))
            compare(names(), ["A", "C"])
        }

        function test_typingReportsEachTextAndAPickEmptiesIt() {
            const input = findChild(field, "searchInput")
            mouseClick(input)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_N)
            compare(texts.count, 2)
            compare(texts.signalArguments[0][0], "a")
            compare(texts.signalArguments[1][0], "an")
            verify(!findChild(field, "hint").visible)
            verify(!findChild(field, "searchIcon").visible)
            pick("A")
            compare(texts.count, 3)
            compare(texts.signalArguments[2][0], "")
            verify(findChild(field, "hint").visible)
            verify(findChild(field, "searchIcon").visible)
            keyClick(Qt.Key_Backspace)
            compare(names(), ["A"])
        }

        function test_clearKeepsTheText() {
            field.maxSelected = 5
            pick("AB")
            findChild(field, "searchInput").text = "bo"
            changes.clear()
            field.clear()
            compare(names(), [])
            compare(changes.count, 1)
            compare(findChild(field, "searchInput").text, "bo")
            verify(!findChild(field, "hint").visible)
        }

        // Short or cut short, a chip's name stops before its close icon.
        function test_aChipsNameStopsBeforeItsCloseIcon() {
            field.maxSelected = 5
            pick("A")
            field.addRecipient({ id: "long", screenName: "A name far too long to fit into one line of the field at all",
                                 type: ContactType.CONTACT_TYPE })
            for (const name of ["chip_0", "chip_1"]) {
                const chip = findChild(field, name)
                const label = findChild(chip, "label")
                const nameEnd = label.x + label.leftPadding + label.contentWidth
                verify(findChild(chip, "closeIcon").x - nameEnd >= 4, name + " ends at " + nameEnd)
                verify(chip.width <= findChild(field, "flow").width, name)
            }
        }

        function test_theFieldGrowsALineOfChipsAtATime() {
            const flow = findChild(field, "flow")
            waitForItemPolished(flow)
            compare(field.height, 48)
            field.maxSelected = 5
            pick("A")
            waitForItemPolished(flow)
            compare(field.height, 48 + 36)
            field.addRecipient({ id: "long", screenName: "A name far too long to fit into one line of the field at all",
                                 type: ContactType.CONTACT_TYPE })
            const chip = findChild(field, "chip_1")
            compare(chip.width, findChild(field, "flow").width)
            verify(findChild(chip, "label").truncated)
            waitForItemPolished(flow)
            compare(field.height, 48 + 2 * 36)
        }
    }
}
