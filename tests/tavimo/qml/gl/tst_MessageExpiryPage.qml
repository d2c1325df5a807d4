import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"
import "qrc:/qml/pages"

// The visibility settings of the next message: the prefill from the open room's stand-in, the
// checks between the dates, the unset day of the epoch, the duration's text and its dialog, and
// what APPLY hands back. The time zone is the tests' own (pinned), dates are local.
Item {
    id: frame
    width: 560
    height: 760

    QtObject {
        id: room
        property var nextMessageExpiry: null
    }

    Component {
        id: pageOf
        AddMessageExpiryPage {
            anchors.fill: parent
        }
    }

    SignalSpy {
        id: applied
        signalName: "appliedMessageExpiry"
    }

    TestCase {
        name: "MessageExpiryPage"
        when: windowShown

        function init() {
            Manager.reset()
            room.nextMessageExpiry = null
            Manager.activeRoom = room
            applied.clear()
        }

        function open(expiry) {
            room.nextMessageExpiry = expiry === undefined ? null : expiry
            const page = createTemporaryObject(pageOf, frame)
            applied.target = page
            return page
        }

        function part(page, name) {
            return findChild(page, name)
        }

        function texts(page) {
            return Array.from(["dateRangeFromInput", "dateRangeToInput", "expireInput"]).map(name => part(page, name).text)
        }

        function crosses(page) {
            return Array.from(["dateRangeFromReset", "dateRangeToReset", "durationReset"]).map(name => part(page, name).visible)
        }

        function test_withoutSettingsNothingCanBeApplied() {
            const page = open()
            compare(texts(page), ["", "", ""])
            compare(crosses(page), [false, false, false])
            verify(!part(page, "applyButton").enabled)
            compare(part(page, "errorMessage").text, "")
        }

        function test_theSettingsOfTheNextMessageAreShown() {
            const from = new Date(2026, 2, 5, 9, 15)
            const to = new Date(2026, 2, 7, 18, 0)
            const page = open({fromDate: from.getTime(), toDate: to.getTime(), duration: 5400 + 59})
            compare(texts(page), ["05-03-2026 09:15", "07-03-2026 18:00", "1 hour and 30 minutes"])
            compare(crosses(page), [true, true, true])
            compare(page.durationHours, 1)
            compare(page.durationMinutes, 30)
            verify(part(page, "applyButton").enabled)
        }

        function test_durationTexts_data() {
            return [
                {tag: "1 h 30 min", hours: 1, minutes: 30, text: "1 hour and 30 minutes"},
                {tag: "15 min", hours: 0, minutes: 15, text: "0 hours and 15 minutes"},
                {tag: "2 h 1 min", hours: 2, minutes: 1, text: "2 hours and 1 minute"}
            ]
        }

        function test_durationTexts(data) {
            const page = open()
            page.setDuration(data.hours, data.minutes)
            compare(part(page, "expireInput").text, data.text)
            verify(part(page, "applyButton").enabled)
        }

        // Each check runs only when the other date is set; a refused pick keeps the old value
        // and its message stays, also past a later good pick.
        function test_picksAreChecked_data() {
            return [
                {tag: "from after to", to: [2026, 0, 10, 12, 0], from: [2026, 0, 11, 12, 0],
                    error: "From date must be earlier than To date", texts: ["", "10-01-2026 12:00", ""]},
                {tag: "to before from", from: [2026, 0, 11, 12, 0], to: [2026, 0, 10, 12, 0],
                    error: "To date must be later than From date", texts: ["11-01-2026 12:00", "", ""]},
                {tag: "equal, to first", to: [2026, 0, 10, 12, 0], from: [2026, 0, 10, 12, 0],
                    error: "", texts: ["10-01-2026 12:00", "10-01-2026 12:00", ""]},
                {tag: "equal, from first", from: [2026, 0, 10, 12, 0], to: [2026, 0, 10, 12, 0],
                    error: "", texts: ["10-01-2026 12:00", "10-01-2026 12:00", ""]},
                {tag: "in the past", from: [2001, 4, 1, 8, 0], error: "", texts: ["01-05-2001 08:00", "", ""]},
                {tag: "no duration", duration: [0, 0], error: "Duration must be greater than 0",
                    texts: ["", "", ""]},
                // The epoch's day counts as unset: the other date is not checked against it.
                {tag: "to on the epoch's day", to: [1970, 0, 1, 12, 0], from: [2026, 0, 11, 12, 0],
                    error: "", texts: ["11-01-2026 12:00", "01-01-1970 12:00", ""]},
                {tag: "from on the epoch's day", from: [1970, 0, 1, 12, 0], to: [1969, 11, 31, 23, 0],
                    error: "", texts: ["01-01-1970 12:00", "31-12-1969 23:00", ""]}
            ]
        }

        function test_picksAreChecked(data) {
            const page = open()
            const order = Object.keys(data).filter(key => ["from", "to", "duration"].includes(key))
            for (const key of order) {
                const pick = {from: page.setFromDate, to: page.setToDate, duration: page.setDuration}[key]
                pick(...data[key])
            }
            compare(texts(page), data.texts)
            compare(part(page, "errorMessage").text, data.error)
            if (data.error !== "") {
                page.setDuration(0, 5)
                compare(part(page, "errorMessage").text, data.error)
            }
        }

        function test_applyHandsBackTheValuesAndResetsAsUnset() {
            const page = open({fromDate: new Date(2026, 2, 5, 9, 15).getTime(), toDate: 0, duration: 5400})
            mouseClick(part(page, "dateRangeFromReset"))
            compare(texts(page), ["", "", "1 hour and 30 minutes"])
            mouseClick(part(page, "applyButton"))
            compare(applied.count, 1)
            const values = applied.signalArguments[0]
            compare(values[0].getTime(), 0)
            compare(values[1].getTime(), 0)
            compare(values[2], 1)
            compare(values[3], 30)
            mouseClick(part(page, "durationReset"))
            verify(!part(page, "applyButton").enabled)
        }

        function test_closeAndCancelOnlyClose() {
            const page = open()
            const closed = createTemporaryObject(spyOf, frame, {target: page})
            mouseClick(part(page, "cancelButton"))
            mouseClick(part(page, "closeButton"))
            compare(closed.count, 2)
            compare(applied.count, 0)
        }

        function dialogOf(page) {
            return findChild(page, "expiryCalendar")
        }

        // The duration's dialog starts at the duration already set, the dates' at their date.
        function test_theDialogsStartAtTheValuesSet() {
            const page = open({fromDate: new Date(2026, 2, 5, 9, 15).getTime(), toDate: 0, duration: 5400})
            mouseClick(part(page, "expireCalendarIcon"))
            let dialog = dialogOf(page)
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog.contentItem, "durationText").text, "01:30")
            dialog.reject()
            tryVerify(() => dialogOf(page) === null)
            mouseClick(part(page, "dateRangeFromCalendarIcon"))
            dialog = dialogOf(page)
            tryCompare(dialog, "opened", true)
            compare(dialog.now, new Date(2026, 2, 5, 9, 15))
            dialog.reject()
            tryVerify(() => dialogOf(page) === null)
        }

        // A duration typed key by key into the dialog, as a person types it, over the hour the
        // dialog starts at.
        function test_aTypedDurationIsApplied() {
            const page = open()
            mouseClick(part(page, "expireCalendarIcon"))
            const dialog = dialogOf(page)
            tryCompare(dialog, "opened", true)
            const field = findChild(dialog.contentItem, "durationText")
            mouseClick(field)
            field.selectAll()
            for (const character of "01:30") {
                keyClick(character)
            }
            compare(field.text, "01:30")
            const ok = dialog.footer.itemAt(0)
            compare(ok.objectName, "alarmDialogButtonOk")
            mouseClick(ok)
            tryVerify(() => dialogOf(page) === null)
            compare(part(page, "expireInput").text, "1 hour and 30 minutes")
            mouseClick(part(page, "applyButton"))
            compare(applied.count, 1)
            compare([applied.signalArguments[0][2], applied.signalArguments[0][3]], [1, 30])
        }

        function test_picture() {
            const page = open({fromDate: new Date(2026, 2, 5, 9, 15).getTime(), toDate: 0, duration: 5400})
            page.setToDate(2026, 0, 1, 0, 0)
            const difference = Pictures.compare(page, "message-expiry-page")
            verify(difference === "", difference)
        }
    }

    Component {
        id: spyOf
        SignalSpy {
            signalName: "close"
        }
    }
}
