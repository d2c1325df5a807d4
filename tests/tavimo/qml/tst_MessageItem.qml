import QtQuick
import QtTest
import PageTag
import "qrc:/qml"
import "qrc:/qml/components"

// A room entry of the side menu over rooms made here, and the top page set by each case.
Item {
    width: 400
    height: 200

    component FakeRoom: QtObject {
        property var contacts: []
        property string subject: "Sending first message.."
        property bool isUnread: false
        property bool isNotCreated: false
        property int unreadMessageCount: 0
        property bool hasDraft: false
        property bool isFavorite: false
    }

    component Page: QtObject {
        property int pageTag: PageTag.Room
        property var activeRoom: null
    }

    readonly property var person: Manager.getContact("ann@example.org")

    FakeRoom {
        id: room
    }

    FakeRoom {
        id: otherRoom
    }

    Page {
        id: roomPage
        activeRoom: room
    }

    Page {
        id: contactPage
        pageTag: PageTag.PersonContact
    }

    MessageItem {
        id: entry
        room: room
        displayText: "A room"
        peek: null
    }

    SignalSpy {
        id: clicks
        target: entry
        signalName: "clicked"
    }

    TestCase {
        name: "MessageItem"
        when: windowShown

        function init() {
            room.contacts = []
            room.subject = "Sending first message.."
            room.isUnread = false
            room.isNotCreated = false
            room.unreadMessageCount = 0
            room.hasDraft = false
            room.isFavorite = false
            entry.peek = null
            entry.overrideSelected = undefined
            entry.displayText = "A room"
            clicks.clear()
            mouseMove(entry, 300, 100)
        }

        function mark(name) {
            return findChild(entry, name)
        }

        function test_rowsOfNoneOrSeveralShowTheSubjectsFirstCharacter_data() {
            return [
                { tag: "two contacts", contacts: [person, person], subject: "planning", letter: "p" },
                { tag: "first message", contacts: [person, person], subject: "Sending first message..", letter: "S" },
                { tag: "no contacts", contacts: [], subject: "[No contacts in room]", letter: "[" },
            ]
        }
        function test_rowsOfNoneOrSeveralShowTheSubjectsFirstCharacter(data) {
            room.contacts = data.contacts
            room.subject = data.subject
            const letter = mark("groupLetter")
            verify(letter !== null)
            compare(letter.text, data.letter)
            compare(letter.font.capitalization, Font.AllUppercase)
            compare(mark("groupCircle").color, Theme.activeColor)
        }

        function test_aRoomOfOnePersonShowsTheirAvatar() {
            room.contacts = [person]
            const avatar = mark("picture").item
            compare(avatar.contactId, "ann@example.org")
            compare(avatar.diameter, 32)
        }

        function test_theUnreadBadgeWidensBeyond99_data() {
            return [
                { tag: "0", count: 0, shown: false },
                { tag: "99", count: 99, shown: true, circular: true },
                { tag: "100", count: 100, shown: true, circular: false },
                { tag: "123456", count: 123456, shown: true, circular: false },
            ]
        }
        function test_theUnreadBadgeWidensBeyond99(data) {
            room.unreadMessageCount = data.count
            const badge = mark("unreadBadge")
            compare(badge.visible, data.shown)
            if (!data.shown)
                return
            compare(badge.children[0].text, String(data.count))
            if (data.circular)
                compare(badge.width, 20)
            else
                compare(badge.width, badge.children[0].implicitWidth + 8)
            compare(badge.height, 20)
        }

        function test_aLongNameIsElided4PixelsFromTheRightMarksOrNot() {
            entry.displayText = "A very long room name that cannot possibly fit into the entry at all"
            const name = mark("name")
            verify(name.truncated)
            compare(name.x + name.width, entry.width - 4)
            room.isFavorite = true
            room.unreadMessageCount = 3
            compare(name.x + name.width, entry.width - 4)
        }

        function test_nameColoursFollowSelectionHoverAndUnreadState() {
            room.hasDraft = true
            room.isUnread = true
            tryCompare(mark("name"), "color", Theme.white)
            verify(mark("name").font.bold)
            compare(entry.textColor, Theme.white)
            room.isUnread = false
            tryCompare(mark("name"), "color", Theme.grey)
            verify(!mark("name").font.bold)
            entry.overrideSelected = true
            mouseMove(entry, 100, 20)
            tryVerify(() => entry.highlight)
            tryCompare(mark("name"), "color", Theme.defaultColor)
            tryCompare(mark("draftMark"), "color", Theme.defaultColor)
        }

        function test_theEntryIsSelectedWhileItsRoomPageIsOnTop() {
            entry.peek = roomPage
            verify(entry.selected)
            roomPage.activeRoom = otherRoom
            verify(!entry.selected)
            roomPage.activeRoom = room
            entry.peek = contactPage
            verify(!entry.selected)
        }

        function test_overrideSelectedWinsUntilItIsUndefinedAgain() {
            entry.peek = roomPage
            entry.overrideSelected = false
            verify(!entry.selected)
            entry.overrideSelected = undefined
            verify(entry.selected)
        }

        function test_aRoomNotYetCreatedShowsItsNameInItalics() {
            verify(!mark("name").font.italic)
            room.isNotCreated = true
            verify(mark("name").font.italic)
        }

        function test_thePinTogglesTheFavouriteWithoutOpeningTheRoom() {
            room.isFavorite = true
            const pin = mark("favoritePin")
            verify(pin.visible)
            mouseClick(pin)
            verify(!room.isFavorite)
            verify(!pin.visible)
            compare(clicks.count, 0)
            mouseClick(entry, 100, 20)
            compare(clicks.count, 1)
        }

        function test_theDraftMarkShowsWhileTheRoomHasADraft() {
            verify(!mark("draftMark").visible)
            room.hasDraft = true
            verify(mark("draftMark").visible)
            compare(mark("draftMark").text, Icons.faPen)
        }
    }
}
