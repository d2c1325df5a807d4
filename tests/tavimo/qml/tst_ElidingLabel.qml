import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// A label as wide as its text, dropping the middle of a text that does not fit.
Rectangle {
    width: 300
    height: 140
    color: "white"

    Rectangle {
        id: preview
        x: 10
        y: 10
        width: 200
        height: 120
        color: Theme.defaultColor25

        ElidingLabel {
            id: shortLabel
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            text: "notes.txt"
            backgroundColor: Theme.white80
        }

        ElidingLabel {
            id: longLabel
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            text: "minutes of the meeting of the whole department.pdf"
            backgroundColor: Theme.white80
        }
    }

    TestCase {
        name: "ElidingLabel"
        when: windowShown

        function background(label) { return label.children[0] }
        function text(label) { return background(label).children[0] }

        function test_aShortTextIsHuggedByItsBackground() {
            compare(background(shortLabel).width, text(shortLabel).implicitWidth + 8)
            verify(background(shortLabel).width < shortLabel.width)
            verify(!text(shortLabel).truncated)
            compare(text(shortLabel).color, Qt.color("black"))
        }

        function test_aLongTextKeepsItsBeginningAndEnd() {
            compare(background(longLabel).width, longLabel.width)
            verify(text(longLabel).truncated)
            compare(text(longLabel).elide, Text.ElideMiddle)
        }

        function test_theLabelSitsFourInsideTheEdgesItIsAnchoredTo() {
            compare(longLabel.x, 4)
            compare(longLabel.width, preview.width - 8)
            compare(longLabel.y + longLabel.height, preview.height - 4)
            compare(longLabel.height, text(longLabel).implicitHeight + 8)
        }

        function test_picture() {
            const difference = Pictures.compare(preview, "eliding-label")
            verify(difference === "", difference)
        }
    }
}
