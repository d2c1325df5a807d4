import QtQuick
import QtTest
import Tavimo
import "qrc:/qml/components"

// A letter or a typed text narrows a phone-book list literally and in any case, through the
// proxy the pages filter with: initials that mean something in an expression list their names.
Item {
    DepartmentList {
        id: names
    }

    ContactModel {
        id: rows
        list: names
    }

    ContactSortFilterProxyModel {
        id: filtered
        sourceModel: rows
        sortRole: ContactModel.ScreenNameRole
        filterRole: ContactModel.ScreenNameRole
    }

    TestCase {
        name: "NameFilters"

        function shown() {
            const result = []
            for (let row = 0; row < filtered.rowCount(); ++row)
                result.push(filtered.data(filtered.index(row, 0), ContactModel.ScreenNameRole))
            return result
        }

        function init() {
            NameLists.setNames(names, ["(draft)", "+49 desk", "\\\\share", "[lab]", "anna", "Bob", "bert", ".dot",
                "C++ team", "Zoe"])
        }

        function test_aLetterListsTheNamesItBegins_data() {
            return [
                {tag: "all", letter: "", names: ["(draft)", "+49 desk", ".dot", "Bob", "C++ team", "Zoe", "[lab]",
                    "\\\\share", "anna", "bert"]},
                {tag: "either case", letter: "B", names: ["Bob", "bert"]},
                {tag: "parenthesis", letter: "(", names: ["(draft)"]},
                {tag: "plus", letter: "+", names: ["+49 desk"]},
                {tag: "backslash", letter: "\\", names: ["\\\\share"]},
                {tag: "bracket", letter: "[", names: ["[lab]"]},
                {tag: "dot", letter: ".", names: [".dot"]}
            ]
        }

        function test_aLetterListsTheNamesItBegins(data) {
            filtered.filterRegularExpression = NameFilters.initial(data.letter)
            compare(shown(), data.names)
        }

        function test_aTextListsTheNamesThatContainIt_data() {
            return [
                {tag: "any case, anywhere", text: "OE", names: ["Zoe"]},
                {tag: "signs", text: "c++", names: ["C++ team"]},
                {tag: "unmatched parenthesis", text: "t)", names: ["(draft)"]},
                {tag: "backslashes", text: "\\\\", names: ["\\\\share"]},
                {tag: "dot", text: ".", names: [".dot"]}
            ]
        }

        function test_aTextListsTheNamesThatContainIt(data) {
            filtered.filterRegularExpression = NameFilters.containing(data.text)
            compare(shown(), data.names)
        }
    }
}
