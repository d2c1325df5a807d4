import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// A mouse selection must not leave the program through the X11 primary selection while
// copying out of the program is forbidden, as it is in the test program.
Item {
    width: 400
    height: 100

    CopyableText {
        id: copyable
        width: 380
        text: "A confidential line of a message"
    }

    TestCase {
        name: "PrimarySelection"
        when: windowShown

        function test_aMouseSelectionIsNotOfferedToOtherPrograms() {
            verify(Clipboard.supportsSelection(), "the X11 platform has a primary selection")
            mouseDrag(copyable, 2, 8, 150, 0)
            verify(copyable.selectedText.length > 0)
            compare(Clipboard.ownsSelection(), false)
            compare(Clipboard.selectionText(), "")
        }
    }
}
