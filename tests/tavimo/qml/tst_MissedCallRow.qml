import QtQuick
import QtTest
import "qrc:/qml/components"

// The chat row of a call that did not take place: its sentence by direction, the mirrored
// icon of a missed incoming call, and a box that grows with the sentence up to its widest
// and then wraps it at the same height.
Item {
    width: 600
    height: 300

    Component {
        id: rowComponent

        ChatMessageMissedCall {}
    }

    TestCase {
        name: "MissedCallRow"
        when: windowShown

        function row(properties) {
            const made = createTemporaryObject(rowComponent, parent, properties)
            waitForRendering(made)
            return made
        }

        function test_theSentenceAndIconFollowTheDirection_data() {
            return [
                {tag: "defaults", properties: {}, sentence: "Your call with ??? did not go through", mirrored: false},
                {tag: "incoming", properties: {type: "incoming"}, sentence: "You missed a call from ???", mirrored: true},
                {tag: "unknown", properties: {type: "sideways"}, sentence: "", mirrored: false}
            ]
        }
        function test_theSentenceAndIconFollowTheDirection(data) {
            const shown = row(data.properties)
            compare(findChild(shown, "messageText").text, data.sentence)
            compare(findChild(shown, "missedIcon").mirror, data.mirrored)
            compare(findChild(shown, "sendTime").text, "15.04")
            compare(findChild(shown, "messageItem").height, 60)
        }

        // Icon and line alone: the margins, the 32 pixel icon and the line.
        function test_noSentenceLeavesTheIconAndLineOnly() {
            compare(findChild(row({type: "sideways"}), "messageItem").width, 101)
        }

        function test_theBoxFitsTheSentenceOnOneLine() {
            const shown = row({sendTimeStr: "09:12"})
            const text = findChild(shown, "messageText")
            compare(findChild(shown, "messageItem").width, shown.actualWidth)
            verify(shown.actualWidth < shown.maxWidth)
            compare(text.lineCount, 1)
            const time = findChild(shown, "sendTime")
            compare(time.x + time.width, shown.actualWidth)
        }

        function test_aLongSentenceWrapsInsideTheWidestBox() {
            const shown = row({maxWidth: 200, type: "incoming"})
            const box = findChild(shown, "messageItem")
            compare(box.width, 200)
            compare(box.height, 60)
            verify(findChild(shown, "messageText").lineCount > 1)
        }

        function test_picture() {
            const shown = row({type: "incoming", sendTimeStr: "15:04"})
            const difference = Pictures.compare(shown, "missed-call-row")
            verify(difference === "", difference)
        }
    }
}
