import QtQuick
import QtTest
import "qrc:/qml"

// A glyph of both Free fonts: filled in the Solid style, outlined in the Regular one.
Item {
    width: 96
    height: 48

    Row {
        id: stars

        Rectangle {
            width: 48
            height: 48
            color: "white"

            Text {
                anchors.centerIn: parent
                text: Icons.faStar
                color: "black"
                font.family: Theme.faSolid
                font.styleName: "Solid"
                font.pixelSize: 32
            }
        }

        Rectangle {
            width: 48
            height: 48
            color: "white"

            Text {
                anchors.centerIn: parent
                text: Icons.faStar
                color: "black"
                font.family: Theme.faRegular
                font.pixelSize: 32
            }
        }
    }

    TestCase {
        name: "Icons"
        when: windowShown

        function test_theStarIsFilledInSolidAndOutlinedInRegular() {
            const picture = grabImage(stars)
            // The star's middle: ink in the filled star, paper inside the outline.
            verify(picture.pixel(24, 26).r < 0.2, "solid middle " + picture.pixel(24, 26))
            verify(picture.pixel(72, 26).r > 0.8, "regular middle " + picture.pixel(72, 26))
            const difference = Pictures.compare(stars, "fa-star-solid-regular")
            verify(difference === "", difference)
        }
    }
}
