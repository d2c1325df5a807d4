import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// The icon button drawn through the tint shader: every opaque pixel in one colour, whatever
// the item's opacity; its size, clicks, hovering and tooltip.
Rectangle {
    width: 300
    height: 120
    color: "white"

    Row {
        x: 10
        y: 10
        spacing: 10

        ButtonIcon {
            id: icon
            sourceUrl: Qt.resolvedUrl("../../data/images/square.svg")
            toolTipText: "Settings"
        }
        ButtonIcon {
            id: faded
            sourceUrl: Qt.resolvedUrl("../../data/images/square.svg")
            opacity: 0.3
        }
        ButtonIcon {
            id: disabled
            sourceUrl: Qt.resolvedUrl("../../data/images/square.svg")
            enabled: false
        }
        ButtonIcon {
            id: boxed
            width: 60
            height: 60
            sourceUrl: Qt.resolvedUrl("../../data/images/square.svg")
            iconColor: Theme.defaultColor
        }
        ButtonIcon {
            id: empty
        }
        ButtonIcon {
            id: silent
            sourceUrl: Qt.resolvedUrl("../../data/images/square.svg")
        }
    }

    SignalSpy {
        id: clicks
        target: icon
        signalName: "click"
    }
    SignalSpy {
        id: disabledClicks
        target: disabled
        signalName: "click"
    }

    TestCase {
        name: "ButtonIcon"
        when: windowShown

        function init() {
            mouseMove(icon.parent.parent, 290, 110)
            tryCompare(icon, "containsMouse", false)
            tryCompare(silent, "containsMouse", false)
            clicks.clear()
            disabledClicks.clear()
        }

        function toolTip(button) {
            const resources = button.children[0].resources
            for (let i = 0; i < resources.length; ++i) {
                if (resources[i].delay !== undefined)
                    return resources[i]
            }
            return null
        }

        function pixelAt(item, x, y) {
            const picture = grabImage(item.parent.parent)
            const point = item.mapToItem(item.parent.parent, x, y)
            return picture.pixel(point.x, point.y)
        }

        // The square icon's black middle takes the tint; no transparency shows its background.
        function test_everyOpaquePixelIsTinted_data() {
            return [
                {tag: "enabled", item: icon, color: Theme.iconColor},
                {tag: "opacity 0.3", item: faded, color: Theme.iconColor},
                {tag: "disabled", item: disabled, color: Theme.white60},
                {tag: "own colour", item: boxed, color: Theme.defaultColor}
            ]
        }

        function test_everyOpaquePixelIsTinted(data) {
            verify(GraphicsInfo.api !== GraphicsInfo.Software, "a scene with a shader needs OpenGL")
            for (const point of [[5, 5], [16, 16], [26, 26]])
                compare(pixelAt(data.item, point[0], point[1]), data.color, data.tag + " at " + point)
            // Outside the drawn square: the background.
            compare(pixelAt(data.item, 1, 1), Qt.color("white"))
        }

        function test_picture() {
            verify(GraphicsInfo.api !== GraphicsInfo.Software, "a scene with a shader needs OpenGL")
            const difference = Pictures.compare(icon.parent, "button-icon-looks")
            verify(difference === "", difference)
        }

        function test_aBoxLargerThanTheImageKeepsTheImageAtItsNaturalSize() {
            const image = boxed.children[0]
            compare(image.width, 32)
            compare(image.height, 32)
            compare(image.x, 0)
            compare(image.y, 0)
            compare(image.children[0].width, 32)
            compare(image.children[1].width, 32)
        }

        function test_withoutASourceTheButtonHasNoSize() {
            compare(empty.implicitWidth, 0)
            compare(empty.implicitHeight, 0)
            compare(empty.width, 0)
        }

        function test_clicks() {
            mouseClick(icon, 16, 16)
            compare(clicks.count, 1)
            mouseClick(icon, 16, 16, Qt.RightButton)
            compare(clicks.count, 1)
            mouseClick(disabled, 16, 16)
            compare(disabledClicks.count, 0)
        }

        function test_theTooltipShowsAfterHalfASecond() {
            mouseMove(icon, 16, 16)
            tryCompare(icon, "containsMouse", true)
            const tip = toolTip(icon)
            compare(tip.delay, 500)
            compare(tip.text, "Settings")
            const entered = Date.now()
            tryCompare(tip, "visible", true, 5000)
            verify(Date.now() - entered >= 450, "shown after " + (Date.now() - entered) + " ms")
            mouseMove(icon.parent.parent, 290, 110)
            tryCompare(tip, "visible", false)
        }

        function test_noTooltipWithoutText() {
            mouseMove(silent, 16, 16)
            tryCompare(silent, "containsMouse", true)
            wait(800)
            verify(!toolTip(silent).visible)
        }
    }
}
