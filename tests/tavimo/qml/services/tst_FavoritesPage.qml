import QtQuick
import QtTest
import PageTag
import Tavimo
import "qrc:/qml"
import "qrc:/qml/pages"

// The favourites and the conferences over the demo organisation's phone book, read by the real
// contact service: the favourites are starred through it, and Dave goes by "dora", a name
// written in lower case. The conferences are the demo's domain "conference.example.org" and
// its conference "Standup Conference".
Rectangle {
    id: frame

    width: 700
    height: 500
    color: "white"

    Component {
        id: pageComponent

        FavoritesPage {
            width: frame.width
            height: frame.height
        }
    }

    TestCase {
        name: "FavoritesPage"
        when: windowShown

        property var page: null

        function child(name) {
            const found = findChild(page, name)
            verify(found, "the page has " + name)
            return found
        }

        function open(tag) {
            page = createTemporaryObject(pageComponent, frame, {pageTag: tag})
            verify(page, "the page was made")
            waitForRendering(page)
        }

        function listedNames() {
            const list = child("favoritesList")
            const names = []
            for (let row = 0; row < list.count; ++row)
                names.push(list.model.data(list.model.index(row, 0), ContactModel.ScreenNameRole))
            return names
        }

        function letterTiles() {
            const labels = []
            for (let index = 0; findChild(page, "letter_" + index) !== null; ++index)
                labels.push(findChild(page, "letter_" + index).children[0].text)
            return labels
        }

        function highlightedLetter() {
            if (Qt.colorEqual(child("letter_all").color, Theme.defaultColor))
                return "ALL"
            const index = letterTiles().findIndex(
                              (label, at) => Qt.colorEqual(child("letter_" + at).color, Theme.defaultColor))
            return index < 0 ? "" : letterTiles()[index]
        }

        function chooseLetter(letter) {
            const index = letterTiles().indexOf(letter)
            verify(letter === "ALL" || index >= 0, "a tile " + letter)
            const tile = child(letter === "ALL" ? "letter_all" : "letter_" + index)
            waitForItemPolished(tile.parent)
            mouseClick(tile)
        }

        function type(text) {
            const field = child("searchInputTextEdit")
            field.forceActiveFocus()
            for (const character of text)
                keyClick(character)
        }

        function favouriteIds() {
            const ids = []
            for (const id of ["bob@example.org", "carol@example.org", "dave@example.org"]) {
                if (Manager.contactService.isFavorite(id))
                    ids.push(id)
            }
            return ids
        }

        function star(ids) {
            for (const id of ids)
                Manager.contactService.toggleFavoriteUser(id)
            tryCompare(Manager.contactService.favoriteList, "size", ids.length, 60000, "the favourites")
        }

        function initTestCase() {
            Manager.useDemoPhoneBook(["alice", "bob", "carol", "dave"])
            tryVerify(() => Manager.contactService.contactList.size >= 39
                      && Manager.contactService.hasConferences, 60000, "the demo phone book is read")
            verify(Manager.renamePerson("dave@example.org", "dora"))
            tryVerify(() => Manager.contactService.getContact("dave@example.org").firstName === "dora", 60000,
                      "Dave goes by dora")
        }

        // Every test starts without favourites and with the overview alone on the stack.
        function init() {
            Manager.router.OpenOverview()
        }

        function cleanup() {
            const starred = favouriteIds()
            for (const id of starred)
                Manager.contactService.toggleFavoriteUser(id)
            tryCompare(Manager.contactService.favoriteList, "size", 0, 60000, "no favourites")
        }

        function test_withoutFavouritesOnlyTheSearchAndAllShow() {
            open(PageTag.Favorites)
            verify(child("favoritesSearch").focus)
            compare(child("favoritesSearch").hintText, "Search your favorites")
            compare(letterTiles(), [])
            compare(highlightedLetter(), "ALL")
            compare(child("favoritesList").count, 0)
            type("(")
            compare(child("favoritesList").count, 0)
        }

        function test_aLetterAndATypedTextExcludeEachOther() {
            star(["bob@example.org", "carol@example.org", "dave@example.org"])
            open(PageTag.Favorites)
            tryCompare(child("favoritesList"), "count", 3)
            // Upper case before lower case, as the names compare.
            compare(listedNames(), ["Bob Demo", "Carol Demo", "dora Demo"])
            compare(letterTiles(), ["B", "C", "D"])
            // A name written in lower case is listed under its letter's tile.
            chooseLetter("D")
            compare(listedNames(), ["dora Demo"])
            compare(highlightedLetter(), "D")
            chooseLetter("B")
            compare(listedNames(), ["Bob Demo"])
            // Typing takes the letter's place: "ALL" is highlighted, the text narrows alone.
            type("RA D")
            compare(highlightedLetter(), "ALL")
            compare(listedNames(), ["dora Demo"])
            // Choosing a letter empties the search field.
            chooseLetter("C")
            compare(child("searchInputTextEdit").text, "")
            compare(listedNames(), ["Carol Demo"])
            chooseLetter("ALL")
            compare(listedNames(), ["Bob Demo", "Carol Demo", "dora Demo"])
        }

        function test_aFavouriteOpensThePersonsPage() {
            star(["bob@example.org"])
            open(PageTag.Favorites)
            tryCompare(child("favoritesList"), "count", 1)
            mouseClick(child("contact_0"))
            compare(Manager.router.roomStack.peek.pageTag, PageTag.PersonContact)
            compare(Manager.router.roomStack.peek.contactId, "bob@example.org")
        }

        function test_conferencesListParticipantsAndDomainsTogether() {
            open(PageTag.Conferences)
            compare(child("favoritesSearch").hintText, "Search conferences")
            tryCompare(child("favoritesList"), "count", 2)
            compare(listedNames(), ["Standup Conference", "conference.example.org"])
            compare(letterTiles(), ["C", "S"])
            chooseLetter("C")
            compare(listedNames(), ["conference.example.org"])
            type("STAND")
            compare(listedNames(), ["Standup Conference"])
        }

        function test_aDomainOpensItsCallPageAndAParticipantItsOwnPage() {
            open(PageTag.Conferences)
            tryCompare(child("favoritesList"), "count", 2)
            mouseClick(child("contact_1"))
            compare(Manager.router.roomStack.peek.pageTag, PageTag.DomainContact)
            compare(Manager.router.roomStack.peek.friendlyName, "conference.example.org")
            mouseClick(child("contact_0"))
            compare(Manager.router.roomStack.peek.pageTag, PageTag.PersonContact)
            compare(Manager.router.roomStack.peek.contactId, "standup@example.org")
        }

        // A domain is no person: its row shows the domain's initial, and no stand-in contact is
        // made for its id.
        function test_aDomainRowShowsItsOwnInitial() {
            open(PageTag.Conferences)
            tryCompare(child("favoritesList"), "count", 2)
            const avatar = findChild(child("contact_1"), "avatar")
            verify(avatar, "the domain row's avatar")
            compare(findChild(avatar, "initials").text, "c")
            compare(avatar.contact, null)
        }

        function test_pictures_data() {
            return [
                {tag: "favourites", pageTag: PageTag.Favorites, count: 3, picture: "favourites-with-letters",
                    starred: ["bob@example.org", "carol@example.org", "dave@example.org"]},
                {tag: "conferences", pageTag: PageTag.Conferences, count: 2,
                    picture: "conferences-with-domain",
                    starred: []}
            ]
        }

        function test_pictures(data) {
            if (data.starred.length > 0)
                star(data.starred)
            open(data.pageTag)
            tryCompare(child("favoritesList"), "count", data.count)
            waitForItemPolished(page)
            const difference = Pictures.compare(page, data.picture)
            verify(difference === "", difference)
        }
    }
}
