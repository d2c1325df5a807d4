import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// Avatars over people made here: the look follows the contact's colour, initials and logo
// checksum; the stand-in has no logo provider, so every picture fails and shows initials.
Item {
    width: 400
    height: 200

    readonly property var person: Manager.getContact("ann@example.org")

    Avatar {
        id: avatar
        contactId: "ann@example.org"
    }

    Avatar {
        id: nobody
        x: 40
        contactId: ""
    }

    GroupAvatar {
        id: group
        x: 80
    }

    AvatarItem {
        id: avatarItem
        x: 140
    }

    Component {
        id: avatarOf
        Avatar {
            contactId: "someone@example.org"
        }
    }

    TestCase {
        name: "Avatars"
        when: windowShown

        function init() {
            person.initials = "ab"
            person.color = "#3050a0"
            person.logoChecksum = ""
            avatar.diameter = 32
            avatar.showStatusIcon = false
            avatarItem.contacts = ({})
            group.numberOfParticipants = 0
        }

        function visibleChild(item, name) {
            const child = findChild(item, name)
            verify(child !== null, name)
            return child.visible
        }

        function test_aPersonWithoutALogoShowsInitialsInCapitalsOnTheirColour() {
            const disc = findChild(avatar, "initialsDisc")
            verify(disc.visible)
            compare(disc.color, person.color)
            compare(disc.width, 32)
            const initials = findChild(avatar, "initials")
            compare(initials.text, "ab")
            compare(initials.font.capitalization, Font.AllUppercase)
            verify(initials.font.bold)
            compare(initials.font.pixelSize, 11)
            compare(avatar.pictureSource(), "")
        }

        // Lightness (HSL, 0 to 255) 150 is light, 149 is not.
        function test_initialsAreBlackOnALightColourAndWhiteOtherwise_data() {
            return [
                { tag: "lightness 150", color: Qt.hsla(0, 0, 150 / 255, 1), text: "#000000" },
                { tag: "lightness 149", color: Qt.hsla(0, 0, 149 / 255, 1), text: "#ffffff" },
            ]
        }
        function test_initialsAreBlackOnALightColourAndWhiteOtherwise(data) {
            person.color = data.color
            compare(findChild(avatar, "initials").color, data.text)
        }

        function test_anEmptyIdShowsTheActiveColourWithoutText() {
            compare(nobody.contact, null)
            compare(findChild(nobody, "initialsDisc").color, Theme.activeColor)
            compare(findChild(nobody, "initials").text, "")
        }

        function test_theContactIsLookedUpByItsId() {
            const looked = createTemporaryObject(avatarOf, this)
            compare(looked.contact.objectName, "someone@example.org")
        }

        function test_theLogoIsRequestedByChecksumAndIdAtTheAvatarsSize() {
            person.logoChecksum = "ab12"
            compare(avatar.pictureSource(), "image://logo/ab12/ann@example.org")
            person.logoChecksum = "cd34"
            compare(avatar.pictureSource(), "image://logo/cd34/ann@example.org")
        }

        function test_noPictureIsRequestedAtADiameterOfOneOrLess_data() {
            return [ { tag: "1", diameter: 1 }, { tag: "0", diameter: 0 } ]
        }
        function test_noPictureIsRequestedAtADiameterOfOneOrLess(data) {
            person.logoChecksum = "ab12"
            avatar.diameter = data.diameter
            compare(avatar.pictureSource(), "")
        }

        // The stand-in has no logo provider: the picture fails and the initials stay.
        function test_aFailedLogoShowsTheInitialsAndNoStatusDot() {
            person.logoChecksum = "ab12"
            avatar.showStatusIcon = true
            tryVerify(() => findChild(avatar, "initialsDisc").visible)
            verify(!avatar.pictureShown)
            verify(!findChild(avatar, "statusDot").parent.visible)
        }

        function test_theGroupStackIs37By34WithItsCount() {
            group.numberOfParticipants = 1
            compare(group.width, 37)
            compare(group.height, 34)
            for (const name of ["thirdDisc", "secondDisc", "frontRing", "frontDisc"])
                verify(visibleChild(group, name), name)
            compare(findChild(group, "count").text, "1")
            compare(findChild(group, "frontDisc").x, 1)
            compare(findChild(group, "secondDisc").x, 3)
            compare(findChild(group, "thirdDisc").x, 5)
            compare(findChild(group, "frontRing").x, 0)
            compare(findChild(group, "frontRing").width, 34)
            compare(findChild(group, "frontRing").color, Theme.defaultColor)
        }

        function test_aGroupOfNoneShowsOnlyTheFrontDisc() {
            verify(visibleChild(group, "frontDisc"))
            for (const name of ["thirdDisc", "secondDisc", "frontRing"])
                verify(!visibleChild(group, name), name)
            compare(findChild(group, "count").text, "0")
        }

        function test_anAvatarItemChoosesByTheNumberOfContacts_data() {
            return [
                { tag: "default", contacts: ({}), group: true, count: "0" },
                { tag: "empty list", contacts: [], group: true, count: "0" },
                { tag: "two", contacts: [person, person], group: true, count: "2" },
                { tag: "one", contacts: [person], group: false },
            ]
        }
        function test_anAvatarItemChoosesByTheNumberOfContacts(data) {
            avatarItem.contacts = data.contacts
            const shown = avatarItem.children[0].item
            if (data.group) {
                compare(shown.numberOfParticipants, Number(data.count))
                compare(findChild(shown, "count").text, data.count)
                compare(findChild(shown, "secondDisc").visible, data.count !== "0")
            } else {
                compare(shown.contactId, person.id)
                verify(!shown.showStatusIcon)
            }
        }

        function test_goingFromTwoContactsToOneShowsThePersonsAvatar() {
            avatarItem.contacts = [person, person]
            verify(avatarItem.children[0].item.numberOfParticipants === 2)
            avatarItem.contacts = [person]
            compare(avatarItem.children[0].item.contactId, "ann@example.org")
            compare(avatarItem.width, 32)
        }

        function test_pictures_data() {
            return [ { tag: "avatar-initials", item: avatar }, { tag: "group-avatar", item: group } ]
        }
        function test_pictures(data) {
            group.numberOfParticipants = 3
            waitForRendering(data.item)
            const difference = Pictures.compare(data.item, data.tag)
            verify(difference === "", difference)
        }
    }
}
