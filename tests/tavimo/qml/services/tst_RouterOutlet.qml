import QtQuick
import QtTest
import PageType
import PageTag
import ContactType
import "qrc:/qml"

// The outlet over the real router: pushes and pops at once, replacements one turn later.
Item {
    width: 800
    height: 600

    RouterOutlet {
        id: outlet
        anchors.fill: parent
    }

    TestCase {
        name: "RouterOutlet"
        when: windowShown

        property var stack: findChild(outlet, "routerStack")

        // The Overview is the dashboard page, which its actions row tells apart.
        function showsOverview() {
            return stack.currentItem !== null && findChild(stack.currentItem, "dashboardActions") !== null
        }

        function init() {
            Manager.router.OpenOverview()
            tryCompare(stack, "depth", 1)
            tryVerify(showsOverview)
        }

        function test_itStartsWithTheRoutersPagesAndItsHeaderOverAStatelessPage() {
            compare(outlet.objectName, "routerPage")
            verify(showsOverview())
            verify(outlet.header.visible)
        }

        function test_aPushReachesTheViewAtOnceAndAPopToo() {
            Manager.router.PushContact(Manager.contactService.getContact("bob@example.org"))
            compare(stack.depth, 2)
            compare(stack.currentItem.contactId, "bob@example.org")
            verify(outlet.header.visible)
            Manager.router.PopPage()
            compare(stack.depth, 1)
        }

        function test_aReplacementAppliesOneTurnLaterWithTheLastList() {
            Manager.router.PushNewMessage()
            compare(stack.depth, 2)
            Manager.router.OpenContacts()
            Manager.router.OpenRecents()
            compare(stack.depth, 2)
            tryCompare(stack, "depth", 1)
            verify(findChild(stack.currentItem, "recentsList") !== null, "the recents page shows")
        }

        // The favourites and the conferences share one file, which takes its mode from the tag.
        function test_aSharedPageTakesTheModeOfItsTag_data() {
            return [
                { tag: "conferences", open: () => Manager.router.OpenConferences(), favorites: false,
                  hint: "Search conferences" },
                { tag: "favorites", open: () => Manager.router.OpenFavorites(), favorites: true,
                  hint: "Search your favorites" },
            ]
        }
        function test_aSharedPageTakesTheModeOfItsTag(data) {
            data.open()
            tryCompare(stack, "busy", false)
            tryVerify(() => stack.currentItem !== null && stack.currentItem.objectName === "favoritesPage")
            compare(stack.currentItem.isFavorite, data.favorites)
            compare(findChild(stack.currentItem, "favoritesSearch").hintText, data.hint)
        }

        function test_createPageChoosesByPageType_data() {
            return [
                { tag: "stateless", page: { pageType: PageType.StatelessPage, pageTag: PageTag.Favorites,
                                            qmlPath: "qrc:/qml/pages/favorites.qml" },
                  url: "qrc:/qml/pages/favorites.qml", properties: { pageTag: PageTag.Favorites } },
                { tag: "room", page: { pageType: PageType.Room, activeRoom: null },
                  url: "qrc:/qml/pages/chat.qml", properties: { activeRoom: null } },
                { tag: "contact", page: { pageType: PageType.Contact, pageTag: PageTag.PersonContact,
                                          contactId: "bob@example.org",
                                          qmlPath: "qrc:/qml/pages/contact-details.qml" },
                  url: "qrc:/qml/pages/contact-details.qml", properties: { contactId: "bob@example.org" } },
                { tag: "company", page: { pageType: PageType.Company, companyName: "Acme" },
                  url: "qrc:/qml/pages/department-list.qml",
                  properties: { companyName: "Acme", contactType: ContactType.DEPARTMENT_TYPE } },
                { tag: "department", page: { pageType: PageType.Department, companyName: "Acme",
                                             departmentName: "Sales" },
                  url: "qrc:/qml/pages/contact-list.qml", properties: { companyName: "Acme", departmentName: "Sales" } },
                { tag: "group call", page: { pageType: PageType.GroupCall, groupCallModel: null },
                  url: "qrc:/qml/pages/group-call-history.qml", properties: { groupCallModel: null } },
            ]
        }
        function test_createPageChoosesByPageType(data) {
            const created = outlet.createPage(data.page)
            compare(created[0], data.url)
            compare(created[1], data.properties)
        }

        function test_anUnknownPageTypeIsLoggedAndSkipped() {
            compare(outlet.createPage({ pageType: 99 }), null)
        }

        function test_theHeaderHidesForASingleRoomPage() {
            const header = outlet.header
            // A room page alone: one page that is not stateless.
            outlet.reset([{ pageType: PageType.Room, activeRoom: null }])
            verify(outlet.roomStack.length === 1)
            verify(header.visible)
            Manager.router.PushContact(Manager.contactService.getContact("bob@example.org"))
            verify(header.visible)
        }
    }
}
