import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// The entry as the side menu shows it: the icon tinted white in the accent circle.
Rectangle {
    width: 260
    height: 40
    color: Theme.defaultColor

    MenuItem {
        id: entry
        text: "Contacts"
        icon: Qt.resolvedUrl("../../data/images/square.svg")
        selected: true
    }

    TestCase {
        name: "MenuItemPicture"
        when: windowShown

        function test_theIconIsTintedInTheAccentCircle() {
            verify(GraphicsInfo.api !== GraphicsInfo.Software, "a scene with a shader needs OpenGL")
            const picture = grabImage(entry)
            // The icon's middle takes the tint; the circle's rim, outside the icon, the accent.
            const icon = picture.pixel(20, 20)
            verify(icon.r > 0.95 && icon.g > 0.95 && icon.b > 0.95, "icon " + icon)
            compare(picture.pixel(6, 20), Theme.activeColor)
            const difference = Pictures.compare(entry, "menu-item-selected")
            verify(difference === "", difference)
        }
    }
}
