import QtQuick
import QtTest
import "qrc:/qml/pages"

Item {
    width: 100
    height: 100

    Column {
        id: bars

        Repeater {
            model: [0, 0.25, 1, 1.5, -0.5]

            ProgressBar {
                width: 100
                height: 12
                progress: modelData
                leftColor: "#b61928"
                rightColor: "#c1c9c9"
            }
        }
    }

    Component {
        id: barComponent

        ProgressBar {
            y: 80
            width: 100
            height: 12
            leftColor: "#b61928"
            rightColor: "#c1c9c9"
        }
    }

    TestCase {
        name: "ProgressBar"
        when: windowShown

        function test_theBarFillsItsShareFromTheLeft_data() {
            return [
                {tag: "empty", row: 0, filled: 0},
                {tag: "a quarter", row: 1, filled: 25},
                {tag: "full", row: 2, filled: 100},
                {tag: "beyond full", row: 3, filled: 100},
                {tag: "below empty", row: 4, filled: 0}
            ]
        }

        function test_theBarFillsItsShareFromTheLeft(data) {
            const picture = grabImage(bars)
            const y = data.row * 12 + 6
            for (let x = 0; x < 100; ++x) {
                const red = picture.pixel(x, y).g < 0.5
                compare(red, x < data.filled, "pixel " + x)
            }
        }

        // The share of a total of 0 (0 / 0) is not a number: nothing done, whatever the bar
        // showed before.
        function test_aShareOfNoTotalShowsNothingDone() {
            const bar = createTemporaryObject(barComponent, bars.parent, {progress: 0.5})
            waitForRendering(bar)
            bar.progress = 0 / 0
            const picture = grabImage(bar)
            for (let x = 0; x < 100; ++x)
                verify(picture.pixel(x, 6).g > 0.5, "pixel " + x)
        }

        function test_picture() {
            const difference = Pictures.compare(bars, "progress-bar")
            verify(difference === "", difference)
        }
    }
}
