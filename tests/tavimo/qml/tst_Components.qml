import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

Item {
    width: 300
    height: 200

    Circle {
        id: dot
        diameter: 12
    }

    Circle {
        id: resized
        width: 40
        height: 40
    }

    RoundRectangle {
        id: plain
    }

    Text {
        id: fixedWidth
        width: 60
        text: "A text far longer than sixty pixels"
    }

    Text {
        id: freeWidth
        text: "A text far longer than sixty pixels"
    }

    TestCase {
        name: "Components"
        when: windowShown

        function test_aCircleIsAsWideAndHighAsItsDiameter() {
            compare(dot.width, 12)
            compare(dot.height, 12)
            compare(dot.radius, 12)
            compare(dot.color, "#ffffff")
        }

        // The radius stays at the diameter, 20: half of 40, so again a circle.
        function test_aResizedCircleKeepsItsRadius() {
            compare(resized.width, 40)
            compare(resized.radius, 20)
        }

        function test_aRoundRectangleHasNoSizeOfItsOwn() {
            compare(plain.width, 0)
            compare(plain.height, 0)
            compare(plain.radius, 4)
            compare(plain.color, "#ffffff")
        }

        function test_textTakesTheThemesDefaults() {
            compare(freeWidth.color, Theme.defaultColor)
            compare(freeWidth.font.pixelSize, Theme.textSize16)
            compare(freeWidth.font.family, "DejaVu Sans")
        }

        function test_aTextOfFixedWidthIsElidedAtTheRight() {
            verify(fixedWidth.truncated)
            verify(!freeWidth.truncated)
            verify(freeWidth.width > 60)
        }
    }
}
