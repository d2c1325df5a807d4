import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"
import "qrc:/qml/pages"

// The trail of the real router's stack, over the people of the engine.
Item {
    width: 800
    height: 100

    NavigationBar {
        id: bar
        width: 800
    }

    TestCase {
        name: "NavigationBar"
        when: windowShown

        function init() {
            Manager.router.OpenOverview()
        }

        // The crumb's text, its mouse area and its chevron, of the crumbs that are there now.
        function part(index, which) {
            const container = findChild(bar, "crumbs").itemAt(index)
            return container === null ? null : container.children[which]
        }
        function crumb(index) {
            return part(index, 0)
        }
        function area(index) {
            return part(index, 1)
        }
        function chevron(index) {
            return part(index, 2)
        }
        function back() {
            return findChild(bar, "backButton")
        }
        // Whether every item stands where the row puts it (items slide in when the row lays
        // them out, at its next polish).
        function laidOut() {
            let x = back().visible ? back().width + 8 : 0
            const crumbs = findChild(bar, "crumbs")
            for (let index = 0; index < crumbs.count; ++index) {
                const container = crumbs.itemAt(index)
                if (container.x !== x || container.opacity !== 1)
                    return false
                x += container.width + 8
            }
            return back().x === 0
        }
        function test_onePageShowsOneUnlinkedCrumbWithoutBack() {
            compare(bar.height, 51)
            verify(!back().visible)
            compare(crumb(0).text, "Overview")
            verify(!area(0).enabled)
            compare(area(0).cursorShape, Qt.IBeamCursor)
            verify(!chevron(0).visible)
            verify(crumb(0).selectByMouse)
        }

        function test_twoPagesShowBackAndALinkedFirstCrumb() {
            Manager.router.PushNewMessage()
            tryVerify(() => crumb(1) !== null)
            verify(back().visible)
            compare(crumb(1).text, "Create new message")
            verify(area(0).enabled)
            compare(area(0).cursorShape, Qt.PointingHandCursor)
            tryVerify(() => chevron(0).visible)
            verify(!area(1).enabled)
            verify(!chevron(1).visible)
        }

        function test_theBackButtonPopsOnePage() {
            Manager.router.PushNewMessage()
            tryVerify(() => back().visible)
            waitForRendering(bar)
            tryVerify(laidOut)
            mouseClick(back().children[0])
            compare(Manager.router.roomStack.length, 1)
            tryVerify(() => !back().visible)
        }

        function test_aCrumbJumpsBackToItsPage_data() {
            return [ { tag: "first", index: 0, left: 1 }, { tag: "second", index: 1, left: 2 },
                     { tag: "third", index: 2, left: 3 } ]
        }
        function test_aCrumbJumpsBackToItsPage(data) {
            Manager.router.OpenContacts()
            Manager.router.PushContact(Manager.contactService.getContact("bob@example.org"))
            Manager.router.PushContact(Manager.contactService.getContact("carl@example.org"))
            Manager.router.PushContact(Manager.contactService.getContact("erin@example.org"))
            compare(Manager.router.roomStack.length, 4)
            tryVerify(() => crumb(3) !== null)
            compare(crumb(0).text, "Contacts")
            compare(crumb(1).text, Manager.contactService.getContact("bob@example.org").screenName)
            waitForRendering(bar)
            tryVerify(laidOut)
            verify(crumb(data.index).objectName === "crumb_" + data.index)
            const target = area(data.index)
            mouseClick(target)
            compare(Manager.router.roomStack.length, data.left)
            tryVerify(() => crumb(data.left) === null)
        }

        function test_openingATopLevelPageRebuildsTheTrail() {
            Manager.router.PushNewCall()
            tryVerify(() => crumb(1) !== null)
            Manager.router.OpenRecents()
            tryVerify(() => crumb(1) === null)
            compare(crumb(0).text, "Recents")
        }
    }
}
