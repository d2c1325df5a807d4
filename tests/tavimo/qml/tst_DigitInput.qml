import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// The digit input: its mask, typing and pasting through it, and the tiles drawn around the
// digit positions.
Rectangle {
    id: page

    width: 640
    height: 200
    color: Theme.defaultColor

    DigitInput {
        id: six
        x: 10
        y: 10
        digits: 6
        focus: true
    }

    DigitInput {
        id: one
        x: 10
        y: 10
        visible: false
        digits: 1
    }

    TestCase {
        name: "DigitInput"
        when: windowShown

        function field(input) {
            return findChild(input, "digitField")
        }

        function init() {
            field(six).text = ""
            field(six).cursorPosition = 0
            six.forceActiveFocus()
        }

        function test_theMaskHasADigitPositionPerDigit_data() {
            return [
                {tag: "six digits", input: six, mask: "9 9 9 9 9 9"},
                {tag: "one digit", input: one, mask: "9"}
            ]
        }

        function test_theMaskHasADigitPositionPerDigit(data) {
            // Read back with the blank that stands for an empty position.
            compare(field(data.input).inputMask, data.mask + "; ")
            tryCompare(data.input, "width", field(data.input).width + 20)
        }

        function test_digitsCanBeTypedAtOnceAndOnlyDigitsReachTheText() {
            verify(field(six).activeFocus)
            compare(six.text.replace(/\s/g, ""), "")
            for (const key of [Qt.Key_1, Qt.Key_A, Qt.Key_2, Qt.Key_Period, Qt.Key_3, Qt.Key_Minus, Qt.Key_4,
                               Qt.Key_5, Qt.Key_Space, Qt.Key_6, Qt.Key_7]) {
                keyClick(key)
            }
            compare(six.text, "1 2 3 4 5 6")
            keyClick(Qt.Key_Backspace)
            compare(six.text.replace(/\s/g, ""), "12345")
        }

        function test_aPastedCodeFillsEveryPosition_data() {
            return [
                {tag: "three, a blank, three", code: "123 456"},
                {tag: "pairs joined by dashes", code: "12-34-56"},
                {tag: "letters around", code: "a1b2c3d4e5f6g"}
            ]
        }

        function test_aPastedCodeFillsEveryPosition(data) {
            Clipboard.setPlainText(data.code)
            keySequence(StandardKey.Paste)
            compare(six.text, "1 2 3 4 5 6")
        }

        function test_theTilesFollowTheFont() {
            const narrow = findChild(six, "digitField")
            const before = six.width
            narrow.font.pixelSize = 96
            verify(six.width > before)
            compare(six.height, narrow.height + 20)
            narrow.font.pixelSize = 72
            compare(six.width, before)
        }

        function test_picture() {
            for (const key of [Qt.Key_1, Qt.Key_2, Qt.Key_3]) {
                keyClick(key)
            }
            // Without the blinking cursor.
            page.forceActiveFocus()
            const difference = Pictures.compare(page, "digit-input")
            verify(difference === "", difference)
        }
    }
}
