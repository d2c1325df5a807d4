import QtQuick
import QtTest
import "qrc:/qml/pages"

// The recents page over the real contact service of an engine that has had no call yet.
Item {
    width: 600
    height: 400

    Component {
        id: pageComponent

        RecentsPage {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "RecentsPage"
        when: windowShown

        function test_withoutCallsOnlyTheSearchFieldAndAnEmptyListShow() {
            const page = createTemporaryObject(pageComponent, parent)
            waitForRendering(page)
            const search = findChild(page, "searchInputTextEdit")
            verify(findChild(page, "recentsSearch").focus)
            compare(findChild(page, "recentsSearch").hintText, "Search recent contacts")
            const list = findChild(page, "recentsList")
            compare(list.count, 0)
            // A lone parenthesis is a text like any other, not a broken pattern.
            search.text = "("
            compare(list.count, 0)
            compare(list.model.searchText, "(")
        }
    }
}
