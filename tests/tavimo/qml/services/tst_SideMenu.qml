import QtQuick
import QtQuick.Controls
import QtTest
import PageTag
import "qrc:/qml"
import "qrc:/qml/components"

// The side menu over the real router and the room service of the engine's two stored rooms.
Item {
    id: frame
    width: 600
    height: 800

    TextField {
        id: elsewhere
        x: 320
        focus: true
    }

    TavimoMenu {
        id: menu
        height: frame.height
    }

    TestCase {
        name: "SideMenu"
        when: windowShown

        property var search: findChild(menu, "roomSearchText")
        property var rooms: findChild(menu, "roomListModel")

        function initTestCase() {
            tryCompare(rooms, "count", 2, 60000)
        }

        function init() {
            menu.teardownSearch()
            Manager.router.OpenOverview()
            elsewhere.forceActiveFocus()
        }

        function entry(row) {
            return findChild(menu, "room_" + row).children[0]
        }

        function roomNamed(subject) {
            return Manager.roomService.roomList.find(room => room.subject === subject)
        }

        function test_theOverviewIsSelectedAtStart() {
            verify(findChild(menu, "menuItem_0").selected)
            compare(menu.width, 300)
        }

        function test_entriesReplaceTheStack_data() {
            return [ { tag: "Contacts", index: 1, pageTag: PageTag.Contacts },
                     { tag: "Recents", index: 2, pageTag: PageTag.Recents },
                     { tag: "Favorites", index: 3, pageTag: PageTag.Favorites },
                     { tag: "Attachments", index: 5, pageTag: PageTag.Attachments } ]
        }
        function test_entriesReplaceTheStack(data) {
            Manager.router.PushNewMessage()
            mouseClick(findChild(menu, "menuItem_" + data.index))
            compare(Manager.router.roomStack.length, 1)
            compare(Manager.router.roomStack.peek.pageTag, data.pageTag)
            verify(findChild(menu, "menuItem_" + data.index).selected)
            verify(!findChild(menu, "menuItem_0").selected)
        }

        function test_withoutConferencesAttachmentsFollowsFavorites() {
            verify(!Manager.contactService.hasConferences)
            verify(!findChild(menu, "menuItem_4").visible)
            compare(findChild(menu, "menuItem_5").y, findChild(menu, "menuItem_3").y + 48)
        }

        function test_contactsOverADetailPageOpensAFreshContactsPage() {
            Manager.router.OpenContacts()
            verify(findChild(menu, "menuItem_1").selected)
            mouseClick(findChild(menu, "menuItem_1"))
            compare(Manager.router.roomStack.length, 1)
            Manager.router.PushContact(Manager.contactService.getContact("bob@example.org"))
            verify(!findChild(menu, "menuItem_1").selected)
            mouseClick(findChild(menu, "menuItem_1"))
            compare(Manager.router.roomStack.length, 1)
            compare(Manager.router.roomStack.peek.pageTag, PageTag.Contacts)
        }

        function test_theSettingsOpenAndCloseWithTheExportByTheMigrationFeature() {
            const popup = findChild(menu, "settingsPopup")
            menu.openSettings(1)
            tryVerify(() => popup.opened)
            compare(popup.width, 560)
            compare(popup.height, menu.height - 20)
            compare(findChild(menu, "doExportButton").visible, Manager.features.featureEnableMigration)
            verify(findChild(menu, "about").visible)
            menu.closeSettings()
            tryVerify(() => !popup.visible)
        }

        // The page inside the popup as wide as the popup: its header, tab bar, lines and box
        // titles show, and either tab can be reached.
        function test_theSettingsWindowShowsBothTabs_data() {
            return [ { tag: "General", index: 0, picture: "settings-window-general" },
                     { tag: "Audio/Video", index: 1, picture: "settings-window-audio-video" } ]
        }
        function test_theSettingsWindowShowsBothTabs(data) {
            const popup = findChild(menu, "settingsPopup")
            const page = findChild(menu, "settingsInfo").item
            menu.openSettings(data.index)
            tryVerify(() => popup.opened)
            compare(page.width, 560)
            compare(page.height, popup.height)
            const tab = findChild(page, "tab_" + data.index)
            verify(tab.width > 0 && tab.height > 0)
            mouseClick(tab)
            verify(tab.current)
            // The texts that differ between runs: the phone book's time.
            const timestamp = findChild(page, "accountPhonebook")
            timestamp.text = "Phonebook timestamp: 05/01/2026 09:30"
            tryCompare(findChild(page, "accountPhonebookAttention").resources[0], "running", false, 5000)
            waitForRendering(popup.contentItem)
            const difference = Pictures.compare(popup.contentItem, data.picture)
            menu.closeSettings()
            tryVerify(() => !popup.visible)
            verify(difference === "", difference)
        }

        function test_createAChatPushesOnce() {
            const create = findChild(menu, "createMessageButton")
            create.click()
            create.click()
            compare(Manager.router.roomStack.length, 2)
            compare(Manager.router.roomStack.peek.pageTag, PageTag.NewMessage)
            for (let index = 0; index < 6; ++index)
                verify(!findChild(menu, "menuItem_" + index).selected, index)
        }

        function test_theRoomsShowWithTheirUnreadBadges() {
            const planning = roomNamed("Planning")
            tryCompare(planning, "unreadMessageCount", 3, 60000)
            const row = Manager.roomService.roomList.indexOf(planning)
            const badge = findChild(entry(row), "unreadBadge")
            verify(badge.visible)
            compare(badge.children[0].text, "3")
            verify(!findChild(entry(1 - row), "unreadBadge").visible)
        }

        function test_clickingARoomOpensItAndTheMenuSelectsIt() {
            mouseClick(entry(0), 100, 20)
            compare(Manager.router.roomStack.peek.activeRoom, Manager.roomService.roomList[0])
            verify(entry(0).selected)
            verify(!findChild(menu, "menuItem_0").selected)
        }

        function test_ctrlFSearchesAndEscapeRestoresTheFocus() {
            keySequence(StandardKey.Find)
            verify(search.activeFocus)
            verify(findChild(menu, "unSearchButton").visible)
            verify(!findChild(menu, "searchButtom").visible)
            verify(entry(0).selected)
            verify(!entry(1).selected)
            keyClick(Qt.Key_Escape)
            verify(elsewhere.activeFocus)
            verify(findChild(menu, "searchButtom").visible)
        }

        function test_aSecondCtrlFKeepsTheFirstFocusAndGoesBackToTheFirstRow() {
            keySequence(StandardKey.Find)
            keyClick(Qt.Key_Down)
            compare(rooms.model.selectedIndex, 1)
            keySequence(StandardKey.Find)
            compare(rooms.model.selectedIndex, 0)
            keyClick(Qt.Key_Escape)
            verify(elsewhere.activeFocus)
        }

        function test_upAndDownStayWithinTheMatches() {
            menu.startSearch()
            keyClick(Qt.Key_Up)
            compare(rooms.model.selectedIndex, 0)
            for (let press = 0; press < 5; ++press)
                keyClick(Qt.Key_Down)
            compare(rooms.model.selectedIndex, 1)
        }

        function test_typingFiltersAndEnterOpensTheMatch_data() {
            return [ { tag: "Return", key: Qt.Key_Return }, { tag: "Enter", key: Qt.Key_Enter },
                     { tag: "Tab", key: Qt.Key_Tab } ]
        }
        function test_typingFiltersAndEnterOpensTheMatch(data) {
            menu.startSearch()
            keyClick("p")
            keyClick("l")
            tryCompare(rooms, "count", 1)
            keyClick(data.key)
            compare(Manager.router.roomStack.peek.activeRoom, roomNamed("Planning"))
            compare(search.text, "")
            tryCompare(rooms, "count", 2)
            verify(elsewhere.activeFocus)
        }

        function test_enterWithoutAMatchEndsTheSearchAndOpensNothing() {
            menu.startSearch()
            keyClick("z")
            keyClick("q")
            tryCompare(rooms, "count", 0)
            keyClick(Qt.Key_Return)
            compare(Manager.router.roomStack.peek.pageTag, PageTag.Overview)
            verify(!findChild(menu, "unSearchButton").visible)
        }

        function test_thePinTogglesAFavouriteWithoutOpening() {
            const room = Manager.roomService.roomList[1]
            room.isFavorite = true
            const pin = findChild(entry(1), "favoritePin")
            tryVerify(() => pin.visible)
            mouseClick(pin)
            verify(!room.isFavorite)
            compare(Manager.router.roomStack.peek.pageTag, PageTag.Overview)
        }
    }
}
