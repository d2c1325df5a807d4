import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// Avatars of people of a real engine: Bob's logo is in the engine's logo folder, Erin's is
// missing on the stand-in's image endpoint.
Item {
    width: 200
    height: 100

    Avatar {
        id: bob
        contactId: "bob@example.org"
        diameter: 48
        showStatusIcon: true
    }

    Avatar {
        id: erin
        x: 60
        contactId: "erin@example.org"
        showStatusIcon: true
    }

    TestCase {
        name: "AvatarLogos"
        when: windowShown

        function test_aLogoFromTheEngineShowsWithTheStatusDot() {
            compare(bob.contact.logoChecksum, "ab12")
            compare(bob.pictureSource(), "image://logo/ab12/bob@example.org")
            tryVerify(() => bob.pictureShown, 60000)
            verify(!findChild(bob, "initialsDisc").visible)
            verify(findChild(bob, "statusDot").visible)
            waitForRendering(bob)
            const difference = Pictures.compare(bob, "avatar-logo")
            verify(difference === "", difference)
        }

        function test_aMissingLogoKeepsTheInitialsAndShowsNoDot() {
            compare(erin.contact.logoChecksum, "ef56")
            tryCompare(findChild(erin, "picture"), "status", Image.Error, 60000)
            verify(findChild(erin, "initialsDisc").visible)
            compare(findChild(erin, "initials").text, erin.contact.initials)
            verify(!erin.pictureShown)
        }
    }
}
