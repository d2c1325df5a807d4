import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// The search field's change reports: each change at once, except the emptying by clear().
Rectangle {
    width: 340
    height: 160
    color: "white"

    SearchInput {
        id: search
        x: 10
        y: 10
        width: 320
        height: 44
    }

    SearchInput {
        id: plainSearch
        x: 10
        y: 64
        width: 320
        height: 44
        showSearchIcon: false
        hintText: "Conference name"
    }

    Rectangle {
        id: elsewhere
        y: 120
        width: 40
        height: 40
        activeFocusOnTab: true
    }

    SignalSpy {
        id: changes
        target: search
        signalName: "textChanged"
    }

    TestCase {
        name: "SearchInput"
        when: windowShown

        // Back to front: frame, input, pointer area, icon, hint, clear button.
        function frame() { return search.children[0] }
        function input() { return search.children[1] }
        function hint(item) { return item.children[4] }
        function clearButton() { return search.children[5] }

        function init() {
            search.clear()
            search.forceActiveFocus()
            changes.clear()
        }

        function texts() {
            return changes.signalArguments.map(args => args[0])
        }

        function test_eachTypedCharacterIsAnnounced() {
            verify(hint(search).visible)
            verify(!clearButton().visible)
            keyClick("a")
            verify(!hint(search).visible)
            verify(clearButton().visible)
            keyClick("b")
            keyClick("c")
            compare(texts(), ["a", "ab", "abc"])
            compare(search.textContent, "abc")
        }

        function test_theClearButtonEmitsTheEmptyText() {
            keyClick("x")
            changes.clear()
            mouseClick(clearButton(), 12, 12)
            compare(texts(), [""])
            compare(search.textContent, "")
            verify(hint(search).visible)
            verify(!clearButton().visible)
        }

        function test_clearIsSilent() {
            keyClick("x")
            changes.clear()
            search.clear()
            compare(search.textContent, "")
            compare(changes.count, 0)
            compare(search.textManuallyCleared, false)
            keyClick("y")
            compare(texts(), ["y"])
        }

        function test_clearOfAnEmptyFieldChangesNothing() {
            search.clear()
            compare(changes.count, 0)
            compare(search.textManuallyCleared, false)
            keyClick("y")
            compare(texts(), ["y"])
        }

        function test_writingTheTextIsAChange() {
            search.textContent = "team"
            compare(texts(), ["team"])
        }

        function test_hintAndTextPlaces() {
            compare(hint(search).x, 44)
            compare(input().leftPadding, 36)
            compare(hint(plainSearch).x, 10)
            compare(plainSearch.children[1].leftPadding, 10)
            compare(hint(plainSearch).text, "Conference name")
            compare(hint(search).text, "Search your contacts")
        }

        function test_theFrameShowsTheFocus() {
            compare(frame().border.color, Theme.defaultColorActive)
            keyClick("q")
            elsewhere.forceActiveFocus()
            compare(frame().border.color, Theme.grey)
            compare(search.textContent, "q")
        }

        function test_picture() {
            verify(GraphicsInfo.api !== GraphicsInfo.Software, "a scene with a shader needs OpenGL")
            search.textContent = "Anna"
            elsewhere.forceActiveFocus()
            const difference = Pictures.compare(search.parent, "search-input")
            verify(difference === "", difference)
        }
    }
}
