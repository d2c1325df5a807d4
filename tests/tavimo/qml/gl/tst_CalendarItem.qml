import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// The date, time and duration dialog: its steps, the typed times and durations, the OK
// button and the results, in the C, en_US and en_GB locales.
Item {
    id: page

    width: 400
    height: 520

    Component {
        id: calendarComponent

        CalendarItem {}
    }

    SignalSpy {
        id: dates
        signalName: "dateSelected"
    }

    SignalSpy {
        id: durations
        signalName: "durationSelected"
    }

    TestCase {
        name: "CalendarItem"
        when: windowShown

        property var dialog: null

        function open(properties) {
            const defaults = {itemLocale: Qt.locale("en_GB"), now: new Date(2024, 0, 31, 9, 30)}
            dialog = createTemporaryObject(calendarComponent, page, Object.assign(defaults, properties))
            dates.clear()
            durations.clear()
            dates.target = dialog
            durations.target = dialog
            dialog.open()
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function part(name) {
            return findChild(dialog.contentItem, name)
        }

        function button(name) {
            for (let i = 0; i < dialog.footer.count; ++i) {
                if (dialog.footer.itemAt(i).objectName === name) {
                    return dialog.footer.itemAt(i)
                }
            }
            return null
        }

        // Replaces the whole text at once, as a paste over a selection does: typed key by key,
        // every prefix would be read as it comes.
        function type(field, text) {
            field.forceActiveFocus()
            field.text = text
        }

        function test_everyModeCanBeAcceptedInEveryLocale_data() {
            const rows = []
            for (const locale of ["C", "en_US", "en_GB"]) {
                rows.push({tag: locale + ", date and time", locale: locale, date: true, time: true, duration: false},
                          {tag: locale + ", duration", locale: locale, date: false, time: false, duration: true},
                          {tag: locale + ", all three", locale: locale, date: true, time: true, duration: true})
            }
            return rows
        }

        function test_everyModeCanBeAcceptedInEveryLocale(data) {
            open({itemLocale: Qt.locale(data.locale), enableDateSelection: data.date,
                  enableTimeSelection: data.time, enableDurationSelection: data.duration})
            compare(part("todText").text, "09:30")
            compare(part("durationText").text, "01:00")
            compare(part("yearLabel").text, "2024")
            compare(part("monthLabel").text, "January")
            const ok = button("alarmDialogButtonOk")
            verify(ok.enabled)
            mouseClick(ok)
            compare(dates.count, data.date || data.time ? 1 : 0)
            if (dates.count > 0) {
                compare(Array.from(dates.signalArguments[0]), [2024, 0, 31, 9, 30])
            }
            compare(durations.count, data.duration ? 1 : 0)
            if (durations.count > 0) {
                compare(Array.from(durations.signalArguments[0]), [1, 0])
            }
            tryCompare(dialog, "visible", false)
        }

        function test_theWeekStartsOnTheLocalesFirstDay_data() {
            return [{tag: "en_US", locale: "en_US", first: "Sun"}, {tag: "en_GB", locale: "en_GB", first: "Mon"}]
        }

        function test_theWeekStartsOnTheLocalesFirstDay(data) {
            open({itemLocale: Qt.locale(data.locale)})
            const header = part("weekdayHeader")
            compare(header.contentItem.children[0].text, data.first)
        }

        function test_yearAndMonthStepsRollOver_data() {
            return [
                {tag: "31 January, next month", from: [2023, 0, 31], step: "incrementMonth", to: [2023, 2, 3]},
                {tag: "31 January of a leap year, next month", from: [2024, 0, 31], step: "incrementMonth",
                 to: [2024, 2, 2]},
                {tag: "31 March, previous month", from: [2023, 2, 31], step: "decrementMonth", to: [2023, 2, 3]},
                {tag: "31 March of a leap year, previous month", from: [2024, 2, 31], step: "decrementMonth",
                 to: [2024, 2, 2]},
                {tag: "31 May, previous month", from: [2023, 4, 31], step: "decrementMonth", to: [2023, 4, 1]},
                {tag: "30 January, next month", from: [2023, 0, 30], step: "incrementMonth", to: [2023, 2, 2]},
                {tag: "29 January, next month", from: [2023, 0, 29], step: "incrementMonth", to: [2023, 2, 1]},
                {tag: "December, next month", from: [2023, 11, 15], step: "incrementMonth", to: [2024, 0, 15]},
                {tag: "January, previous month", from: [2024, 0, 15], step: "decrementMonth", to: [2023, 11, 15]},
                {tag: "29 February, next year", from: [2024, 1, 29], step: "incrementYear", to: [2025, 2, 1]},
                {tag: "29 February, previous year", from: [2024, 1, 29], step: "decrementYear", to: [2023, 2, 1]}
            ]
        }

        function test_yearAndMonthStepsRollOver(data) {
            open({now: new Date(data.from[0], data.from[1], data.from[2], 10, 7)})
            dialog[data.step]()
            compare([dialog.now.getFullYear(), dialog.now.getMonth(), dialog.now.getDate()], data.to)
            compare([dialog.now.getHours(), dialog.now.getMinutes()], [10, 7])
            const grid = part("dayGrid")
            compare([grid.year, grid.month, grid.day], data.to)
        }

        function test_theChevronsStepTheirRow() {
            open({})
            // The left chevron, the value, the right chevron.
            mouseClick(part("monthRow").children[2])
            compare(dialog.now, new Date(2024, 2, 2, 9, 30))
            mouseClick(part("yearRow").children[0])
            compare(dialog.now, new Date(2023, 2, 2, 9, 30))
        }

        function test_timeStepsAcrossMidnightMoveTheSelectedDay() {
            open({now: new Date(2024, 0, 31, 23, 50)})
            dialog.incrementTod()
            compare(dialog.now, new Date(2024, 1, 1, 0, 5))
            compare(part("todText").text, "00:05")
            const grid = part("dayGrid")
            compare([grid.month, grid.day], [1, 1])
            verify(findChild(grid, "day_1_1").selected)
            dialog.decrementTod()
            compare(dialog.now, new Date(2024, 0, 31, 23, 50))
            compare(part("todText").text, "23:50")
        }

        function test_timeStepsAreNotAlignedToTheStep() {
            open({now: new Date(2024, 0, 31, 10, 7)})
            dialog.incrementTod()
            compare(part("todText").text, "10:22")
        }

        function test_clickingADayOfTheNextMonthShowsThatMonth() {
            open({now: new Date(2024, 0, 31, 9, 30, 15)})
            const cell = findChild(part("dayGrid"), "day_1_3")
            verify(cell !== null)
            mouseClick(cell)
            compare(dialog.now, new Date(2024, 1, 3, 9, 30))
            tryCompare(part("dayGrid"), "month", 1)
            verify(findChild(part("dayGrid"), "day_1_3").selected)
            compare(part("monthLabel").text, "February")
        }

        function test_typedTimesSetTheTimeOfNow_data() {
            return [
                {tag: "12 am", text: "12 am", time: [0, 0]},
                {tag: "12m", text: "12m", time: [0, 0]},
                {tag: "12 pm", text: "12 pm", time: [12, 0]},
                {tag: "12n", text: "12n", time: [12, 0]},
                {tag: "12 noon", text: "12 noon", time: [12, 0]},
                {tag: "7p", text: "7p", time: [19, 0]},
                {tag: "130", text: "130", time: [1, 30]},
                {tag: "9.30", text: "9.30", time: [9, 30]},
                {tag: "1 noon", text: "1 noon", time: null},
                {tag: "0 am", text: "0 am", time: null},
                {tag: "24", text: "24", time: null},
                {tag: "7:60", text: "7:60", time: null}
            ]
        }

        function test_typedTimesSetTheTimeOfNow(data) {
            open({now: new Date(2024, 0, 31, 14, 45)})
            const field = part("todText")
            type(field, data.text)
            compare(field.text, data.text)
            const ok = button("alarmDialogButtonOk")
            if (data.time === null) {
                verify(field.inputInvalid)
                verify(!ok.enabled)
                compare(field.color, Theme.errorColor)
                compare(dialog.now, new Date(2024, 0, 31, 14, 45))
                keyClick(Qt.Key_Return)
                compare(field.text, "14:45")
            } else {
                verify(ok.enabled)
                compare([dialog.now.getHours(), dialog.now.getMinutes()], data.time)
                compare(dialog.now.getDate(), 31)
                keyClick(Qt.Key_Return)
                verify(!field.activeFocus)
                compare(field.text, dialog.formatTimeOfDay(dialog.now))
            }
            verify(ok.enabled)
        }

        function test_durationStepsStayBetweenOneMinuteAndADay_data() {
            return [
                {tag: "60 up", from: 60, step: "incrementDuration", to: 75},
                {tag: "60 down", from: 60, step: "decrementDuration", to: 45},
                {tag: "62 up", from: 62, step: "incrementDuration", to: 75},
                {tag: "62 down", from: 62, step: "decrementDuration", to: 60},
                {tag: "16 down", from: 16, step: "decrementDuration", to: 15},
                {tag: "15 down", from: 15, step: "decrementDuration", to: 1},
                {tag: "1 up", from: 1, step: "incrementDuration", to: 15},
                {tag: "1 down", from: 1, step: "decrementDuration", to: 1},
                {tag: "1430 up", from: 1430, step: "incrementDuration", to: 1439},
                {tag: "1439 up", from: 1439, step: "incrementDuration", to: 1439},
                {tag: "1439 down", from: 1439, step: "decrementDuration", to: 1425},
                {tag: "0 up", from: 0, step: "incrementDuration", to: 15},
                {tag: "0 down", from: 0, step: "decrementDuration", to: 1}
            ]
        }

        function test_durationStepsStayBetweenOneMinuteAndADay(data) {
            open({enableDateSelection: false, enableTimeSelection: false, enableDurationSelection: true})
            const picker = part("durationPicker")
            picker.rawMinutes = data.from
            dialog[data.step]()
            compare(picker.rawMinutes, data.to)
            compare(QMLHelpers.tryParseHumanDuration(part("durationText").text), data.to)
        }

        function test_theDurationStartsAtTheOneGiven_data() {
            return [
                {tag: "none given", given: undefined, text: "01:00", minutes: 60},
                {tag: "1 h 30 min", given: 90, text: "01:30", minutes: 90},
                {tag: "one minute", given: 1, text: "00:01", minutes: 1},
                {tag: "longer than the field reaches", given: 30 * 60, text: "23:59", minutes: 1439}
            ]
        }

        function test_theDurationStartsAtTheOneGiven(data) {
            const properties = {enableDateSelection: false, enableTimeSelection: false, enableDurationSelection: true}
            if (data.given !== undefined) {
                properties.durationMinutes = data.given
            }
            open(properties)
            compare(part("durationText").text, data.text)
            mouseClick(button("alarmDialogButtonOk"))
            compare(Array.from(durations.signalArguments[0]), [Math.floor(data.minutes / 60), data.minutes % 60])
        }

        // Typed over the selected text key by key, as a person types: the field keeps what was
        // typed, each prefix that reads as a duration sets it, and Return writes it as "HH:mm".
        function typeKeys(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            for (const character of text) {
                keyClick(character)
            }
        }

        function test_typedDurations_data() {
            return [
                {tag: "0", text: "0", minutes: 0, shown: "00:00"},
                {tag: "2", text: "2", minutes: 120, shown: "02:00"},
                {tag: "130", text: "130", minutes: 90, shown: "01:30"},
                {tag: "01:30", text: "01:30", minutes: 90, shown: "01:30"},
                {tag: "1.05", text: "1.05", minutes: 65, shown: "01:05"},
                {tag: "24", text: "24", minutes: null},
                {tag: "90", text: "90", minutes: null},
                {tag: "01:3", text: "01:3", minutes: null}
            ]
        }

        function test_typedDurations(data) {
            open({enableDateSelection: false, enableTimeSelection: false, enableDurationSelection: true})
            const field = part("durationText")
            typeKeys(field, data.text)
            compare(field.text, data.text)
            compare(field.cursorPosition, data.text.length)
            const ok = button("alarmDialogButtonOk")
            if (data.minutes === null) {
                verify(field.inputInvalid)
                verify(!ok.enabled)
                // The field falls back to the last duration it read.
                keyClick(Qt.Key_Return)
                compare(QMLHelpers.tryParseHumanDuration(field.text), part("durationPicker").rawMinutes)
                verify(ok.enabled)
                return
            }
            compare(part("durationPicker").rawMinutes, data.minutes)
            verify(ok.enabled)
            keyClick(Qt.Key_Return)
            verify(!field.activeFocus)
            compare(field.text, data.shown)
            mouseClick(ok)
            compare(dates.count, 0)
            compare(durations.count, 1)
            compare(Array.from(durations.signalArguments[0]), [Math.floor(data.minutes / 60), data.minutes % 60])
        }

        function test_onlyTheFieldsOnShowDecideOk_data() {
            return [
                {tag: "hidden time", time: false, duration: true, field: "todText", enabled: true},
                {tag: "hidden duration", time: true, duration: false, field: "durationText", enabled: true},
                {tag: "shown time", time: true, duration: false, field: "todText", enabled: false},
                {tag: "shown duration", time: false, duration: true, field: "durationText", enabled: false}
            ]
        }

        function test_onlyTheFieldsOnShowDecideOk(data) {
            open({enableDateSelection: false, enableTimeSelection: data.time, enableDurationSelection: data.duration})
            part(data.field).text = "7:60"
            compare(button("alarmDialogButtonOk").enabled, data.enabled)
        }

        function test_cancelReportsNothing() {
            open({enableDurationSelection: true})
            mouseClick(button("alarmDialogButtonCancel"))
            tryCompare(dialog, "visible", false)
            compare(dates.count, 0)
            compare(durations.count, 0)
        }

        function test_picture() {
            open({enableDurationSelection: true, x: 20, y: 10})
            // The dialog as it lies in the window's overlay.
            const difference = Pictures.compare(dialog.contentItem.parent, "calendar-item")
            verify(difference === "", difference)
        }
    }
}
