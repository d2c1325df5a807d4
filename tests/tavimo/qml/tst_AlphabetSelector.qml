import QtQuick
import QtTest
import Tavimo
import ContactType
import "qrc:/qml"
import "qrc:/qml/components"

// The letter tiles: which letters, which tile is highlighted while the names change, and
// when the host hears of a letter.
Item {
    id: root

    width: 400
    height: 200

    DepartmentList {
        id: names
    }

    AlphabetSelector {
        id: selector
        width: 400
        contactType: ContactType.CONTACT_TYPE
        list: names
    }

    SignalSpy {
        id: sorts
        target: selector
        signalName: "sortChanged"
    }

    Component {
        id: hostComponent

        Item {
            property var heard: []

            AlphabetSelector {
                contactType: ContactType.DEPARTMENT_TYPE
                onSortChanged: sort => parent.heard.push(sort)
            }
        }
    }

    TestCase {
        name: "AlphabetSelector"
        when: windowShown

        function tile(index) {
            return findChild(selector, index < 0 ? "letter_all" : "letter_" + index)
        }

        // The tiles take their places with the next polish of the flow that holds them.
        function choose(index) {
            waitForItemPolished(tile(index).parent)
            mouseClick(tile(index))
        }

        function tileLabels() {
            const labels = []
            for (let index = 0; tile(index) !== null; ++index)
                labels.push(tile(index).children[0].text)
            return labels
        }

        function highlighted() {
            const found = []
            for (let index = -1; tile(index) !== null; ++index) {
                if (Qt.colorEqual(tile(index).color, Theme.defaultColor))
                    found.push(index)
            }
            return found
        }

        function init() {
            NameLists.setNames(names, ["anna", "Bob", "bert"])
            selector.departmentName = ""
            selector.resetIndex()
            sorts.clear()
        }

        function test_oneTilePerFirstLetterAfterAll() {
            compare(tile(-1).children[0].text, "ALL")
            compare(tileLabels(), ["A", "B"])
            compare(highlighted(), [-1])
        }

        function test_aClickOnALetterAnnouncesIt() {
            choose(1)
            compare(selector.selectedIndex, 1)
            compare(highlighted(), [1])
            compare(sorts.count, 1)
            compare(sorts.signalArguments[0][0], "B")
            compare(tile(1).children[0].color, Theme.white80)
            choose(-1)
            compare(selector.selectedIndex, -1)
            compare(sorts.signalArguments[1][0], "")
        }

        function test_theSelectionFollowsItsLetter() {
            NameLists.setNames(names, ["Bob", "Cy"])
            choose(0)
            NameLists.setNames(names, ["anna", "Bob", "Cy"])
            compare(tileLabels(), ["A", "B", "C"])
            compare(selector.selectedIndex, 1)
            compare(highlighted(), [1])
            // A letter after it changes nothing.
            NameLists.setNames(names, ["anna", "Bob", "Cy", "Dan"])
            compare(selector.selectedIndex, 1)
            NameLists.setNames(names, ["Bob", "Cy", "Dan"])
            compare(selector.selectedIndex, 0)
            compare(sorts.count, 1)
        }

        function test_theLastNameOfTheLetterGoingSelectsAll() {
            choose(1)
            NameLists.setNames(names, ["anna"])
            compare(tileLabels(), ["A"])
            compare(selector.selectedIndex, -1)
            compare(sorts.count, 2)
            compare(sorts.signalArguments[1][0], "")
        }

        function test_resetIndexHighlightsAllSilently() {
            choose(0)
            selector.resetIndex()
            compare(highlighted(), [-1])
            compare(sorts.count, 1)
            selector.reset()
            compare(sorts.count, 2)
            compare(sorts.signalArguments[1][0], "")
        }

        function test_anotherKindOfListResetsTheSelection() {
            choose(1)
            selector.contactType = ContactType.TEAM_TYPE
            compare(selector.selectedIndex, -1)
            compare(sorts.count, 2)
            compare(sorts.signalArguments[1][0], "")
            selector.contactType = ContactType.CONTACT_TYPE
        }

        function test_theHostHearsOneResetAtItsCreation() {
            const host = createTemporaryObject(hostComponent, root)
            compare(host.heard, [""])
        }

        // Departments are not persons: a department name, also one set after the list,
        // leaves no letter of them.
        function test_aDepartmentNameAfterTheListIndexesAgain() {
            compare(tileLabels(), ["A", "B"])
            selector.departmentName = "Sales"
            compare(tileLabels(), [])
            selector.departmentName = ""
            compare(tileLabels(), ["A", "B"])
        }

        function test_withoutAListOnlyAll() {
            const host = createTemporaryObject(hostComponent, root)
            compare(findChild(host, "letter_0"), null)
            verify(findChild(host, "letter_all") !== null)
        }
    }
}
