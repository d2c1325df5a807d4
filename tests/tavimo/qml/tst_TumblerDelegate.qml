import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml/components"

// The spin wheel's entry: its text, and the fading of the entries away from the current one.
Item {
    width: 100
    height: 200

    Tumbler {
        id: tumbler
        model: ["00", "15", "30", "45", "60"]
        visibleItemCount: 5
        currentIndex: 2
        delegate: TumblerDelegate {}
    }

    TestCase {
        name: "TumblerDelegate"
        when: windowShown

        // The entry of the text, somewhere in the style's view of the wheel.
        function entry(text, item = tumbler.contentItem) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                const found = child.text === text ? child : entry(text, child)
                if (found !== null) {
                    return found
                }
            }
            return null
        }

        function test_entriesFadeWithTheirDistanceFromTheCurrentOne_data() {
            return [
                {tag: "current", text: "30", opacity: 1},
                {tag: "one away", text: "45", opacity: 0.6},
                {tag: "two away", text: "00", opacity: 0.2}
            ]
        }

        function test_entriesFadeWithTheirDistanceFromTheCurrentOne(data) {
            const item = entry(data.text)
            verify(item !== null)
            tryVerify(() => Math.abs(item.opacity - data.opacity) < 0.001, 1000, "opacity " + item.opacity)
            compare(item.font, tumbler.font)
        }
    }
}
