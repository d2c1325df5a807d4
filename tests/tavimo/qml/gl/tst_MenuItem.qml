import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// The entry's looks and its click.
Item {
    width: 300
    height: 100

    MenuItem {
        id: entry
        text: "Contacts"
        icon: Qt.resolvedUrl("../../data/images/square.svg")
    }

    MenuItem {
        id: wide
        y: 50
        icon: Qt.resolvedUrl("../../data/images/wide.svg")
    }

    SignalSpy {
        id: clicks
        target: entry
        signalName: "click"
    }

    TestCase {
        name: "MenuItem"
        when: windowShown

        // Drawn back to front: highlight, icon circle, label, mouse area.
        function highlight() { return entry.children[0] }
        function label() { return entry.children[2] }

        function init() {
            entry.selected = false
            // In and out again: the window's first hover state comes from a pointer position
            // that no move event has reported.
            mouseMove(entry, 130, 20)
            mouseMove(entry, 290, 90)
            tryCompare(entry.children[3], "containsMouse", false)
            clicks.clear()
        }

        function test_looks_data() {
            return [
                {tag: "neither", selected: false, hovered: false, highlight: false, label: Theme.grey},
                {tag: "selected", selected: true, hovered: false, highlight: true, fill: Theme.selectColor,
                    label: Theme.defaultColor},
                {tag: "hovered", selected: false, hovered: true, highlight: true, fill: Theme.white60,
                    label: Theme.defaultColor},
                {tag: "selected and hovered", selected: true, hovered: true, highlight: true, fill: Theme.white60,
                    label: Theme.defaultColor}
            ]
        }

        function test_looks(data) {
            entry.selected = data.selected
            if (data.hovered)
                mouseMove(entry, 130, 20)
            // Hovering follows the pointer with the next frame.
            tryCompare(highlight(), "visible", data.highlight)
            if (data.highlight)
                tryCompare(highlight(), "color", data.fill)
            tryCompare(label(), "color", data.label)
        }

        function test_aClickOnASelectedEntryStillEmitsClick() {
            entry.selected = true
            mouseClick(entry, 130, 20)
            compare(clicks.count, 1)
        }

        function test_theIconIsDrawn24Wide_data() {
            return [
                {tag: "square", item: entry, height: 24},
                {tag: "not square", item: wide, height: 12}
            ]
        }

        function test_theIconIsDrawn24Wide(data) {
            const image = data.item.children[1].children[0]
            tryCompare(image, "status", Image.Ready)
            compare(image.width, 24)
            compare(Math.round(image.height), data.height)
        }

        function test_theLabelIsNeverElided() {
            entry.text = "A label far longer than the room that the entry has right of its icon"
            verify(label().x + label().width > entry.width)
            compare(label().truncated, false)
            entry.text = "Contacts"
        }
    }
}
