import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// A call as a recent-calls entry and as a row of a contact's history: icon and its tint by
// outcome, start, length (also beyond a day) and the texts of direction and end reason.
Rectangle {
    id: root

    width: 500
    height: 300
    color: "white"

    Component {
        id: entryComponent

        CallHistoricEntry {
            width: 500
            normalCall: true
            outgoingCall: true
            name: "Bob Demo"
            start: new Date(2025, 11, 12, 9, 5)
            duration: 0
        }
    }

    Component {
        id: historyComponent

        CallHistory {
            width: 500
        }
    }

    TestCase {
        name: "CallEntries"
        when: windowShown

        function entry(properties) {
            return createTemporaryObject(entryComponent, root, properties)
        }

        function history(call) {
            const fields = {start: new Date(2025, 11, 12, 14, 30).getTime(), direction: 0, endReason: 0,
                duration: "05:07"}
            return createTemporaryObject(historyComponent, root, {modelData: Object.assign(fields, call)})
        }

        function test_theIconShowsDirectionAndOutcome_data() {
            return [
                {tag: "made", normalCall: true, outgoingCall: true, icon: "call-made.svg", tinted: false},
                {tag: "received", normalCall: true, outgoingCall: false, icon: "call-received.svg", tinted: false},
                {tag: "made, missed", normalCall: false, outgoingCall: true, icon: "call-made-missed.svg",
                    tinted: true},
                {tag: "received, missed", normalCall: false, outgoingCall: false,
                    icon: "call-received-missed.svg", tinted: true}
            ]
        }

        function test_theIconShowsDirectionAndOutcome(data) {
            verify(GraphicsInfo.api !== GraphicsInfo.Software, "a scene with a shader needs OpenGL")
            const item = entry({normalCall: data.normalCall, outgoingCall: data.outgoingCall})
            const icon = findChild(item, "callIcon")
            verify(String(icon.source).endsWith("/images/" + data.icon), icon.source)
            tryCompare(icon, "status", Image.Ready)
            compare(icon.height, 32)
            // The glyph's darkest pixel: black as drawn, or the accent through the tint.
            const picture = grabImage(icon)
            let darkest = null
            for (let x = 0; x < picture.width; ++x) {
                for (let y = 0; y < picture.height; ++y) {
                    const pixel = picture.pixel(x, y)
                    if (darkest === null || pixel.r + pixel.g + pixel.b < darkest.r + darkest.g + darkest.b)
                        darkest = pixel
                }
            }
            compare(Qt.colorEqual(darkest, Theme.activeColor), data.tinted, "darkest " + darkest)
            compare(Qt.colorEqual(darkest, "black"), !data.tinted, "darkest " + darkest)
        }

        function test_theLengthCountsEveryHour_data() {
            return [
                {tag: "none", duration: 0, text: "00:00:00"},
                {tag: "59 s", duration: 59000, text: "00:00:59"},
                {tag: "1 h 5 min 7 s", duration: 3907000, text: "01:05:07"},
                {tag: "25 h", duration: 25 * 3600000, text: "25:00:00"},
                {tag: "100 h", duration: 100 * 3600000 + 1999, text: "100:00:01"}
            ]
        }

        function test_theLengthCountsEveryHour(data) {
            compare(findChild(entry({duration: data.duration}), "callDuration").text, data.text)
        }

        function test_startNameAndClick() {
            const item = entry({})
            compare(findChild(item, "callStart").text, "09:05")
            compare(findChild(item, "callName").text, "Bob Demo")
            compare(item.height, 44)
            compare(item.color, Theme.greyLight)
            const clicks = createTemporaryObject(spyComponent, root, {target: item})
            // On the icon and on the texts: every click reaches the item.
            mouseClick(findChild(item, "callIcon"))
            mouseClick(findChild(item, "callName"))
            compare(clicks.count, 2)
        }

        Component {
            id: spyComponent

            SignalSpy {
                signalName: "clicked"
            }
        }

        function test_historyTexts_data() {
            return [
                {tag: "ended", call: {endReason: 0}, direction: "Outgoing audio call", reason: "Call Ended",
                    colour: Theme.black},
                {tag: "incoming, rejected", call: {direction: 1, endReason: 1}, direction: "Incoming audio call",
                    reason: "Call was rejected", colour: Theme.activeColor},
                {tag: "both ways", call: {direction: 2, endReason: 2}, direction: "Audio call",
                    reason: "Call timed out", colour: Theme.activeColor},
                {tag: "busy", call: {endReason: 3}, direction: "Outgoing audio call", reason: "Already in a call",
                    colour: Theme.activeColor},
                {tag: "error", call: {endReason: 4}, direction: "Outgoing audio call", reason: "Error",
                    colour: Theme.activeColor},
                {tag: "unknown", call: {endReason: 5}, direction: "Outgoing audio call", reason: "Error",
                    colour: Theme.activeColor},
                {tag: "unreachable", call: {endReason: 6}, direction: "Outgoing audio call",
                    reason: "User is offline or unreachable", colour: Theme.activeColor},
                {tag: "cancelled", call: {endReason: 7}, direction: "Outgoing audio call",
                    reason: "Call was rejected", colour: Theme.activeColor},
                {tag: "elsewhere", call: {endReason: 8}, direction: "Outgoing audio call", reason: "",
                    colour: Theme.activeColor},
                {tag: "not encrypted", call: {endReason: 11}, direction: "Outgoing audio call",
                    reason: "Call refused: not encrypted", colour: Theme.activeColor},
                {tag: "without an end", call: {endReason: 0, duration: ""}, direction: "Outgoing audio call",
                    reason: "", colour: Theme.black}
            ]
        }

        function test_historyTexts(data) {
            const row = history(data.call)
            compare(findChild(row, "historyStart").text, "14:30")
            compare(findChild(row, "historyDirection").text, data.direction)
            compare(findChild(row, "historyEndReason").text, data.reason)
            compare(findChild(row, "historyEndReason").color, data.colour)
            compare(findChild(row, "historyDuration").text, data.call.duration ?? "05:07")
        }
    }
}
