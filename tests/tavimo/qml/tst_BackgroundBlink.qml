import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

Item {
    width: 100
    height: 100

    BackgroundBlink {
        id: blink
        width: 50
        height: 50
        restColor: "#ffffff"
        attentionColor: "#acb0b9"

        // Each flash ends exactly on the attention colour, whatever frames the animation skips.
        property int flashes: 0
        onColorChanged: {
            if (Qt.colorEqual(color, attentionColor))
                ++flashes
        }
    }

    TestCase {
        name: "BackgroundBlink"
        when: windowShown

        // The blink's animation, the rectangle's only child.
        function animation() { return blink.resources[0] }

        function init() {
            blink.restColor = "#ffffff"
            blink.flashes = 0
        }

        function test_aSecondTriggerWithinTheBlinkGivesNoFurtherFlash() {
            const started = Date.now()
            blink.trigger()
            verify(animation().running)
            wait(200)
            verify(animation().running)
            blink.trigger()
            tryCompare(animation(), "running", false, 5000)
            verify(Date.now() - started >= 600, "ran " + (Date.now() - started) + " ms")
            compare(blink.flashes, 2)
            compare(blink.color, blink.restColor)
        }

        function test_aTriggerAfterTheBlinkBlinksAgain() {
            blink.trigger()
            tryCompare(animation(), "running", false, 5000)
            blink.trigger()
            tryCompare(animation(), "running", false, 5000)
            compare(blink.flashes, 4)
        }

        function test_theRestColourStaysBoundAfterABlink() {
            blink.trigger()
            tryCompare(animation(), "running", false, 5000)
            blink.restColor = "#303a50"
            compare(blink.color, Qt.color("#303a50"))
        }
    }
}
