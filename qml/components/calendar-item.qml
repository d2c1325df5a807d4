import QtQuick
import QtQuick.Controls
import ".."

// A modal dialog in which the user picks a date and a time of day, or a duration in hours and
// minutes. Every control edits the one value `now` (and `rawMinutes` of the duration row);
// accepting reports them. Date arithmetic is the script date's: values out of range carry
// over into the next larger field, nothing is clamped.
Dialog {
    id: root

    property var itemLocale: Qt.locale()
    property date now: new Date()
    property int timeStepsizeMinutes: 15
    property bool enableDateSelection: true
    property bool enableTimeSelection: true
    property bool enableDurationSelection: false
    // Where the duration field starts: the duration already set, else an hour. Kept within
    // what the field's steps reach (a minute to a day less a minute).
    property int durationMinutes: 60

    signal dateSelected(int year, int month, int day, int hours, int minutes)
    signal durationSelected(int hours, int minutes)

    // Times and durations are written as 24-hour "HH:mm", whatever the locale's short format
    // says: the parsers read their own field back, and some locales' short formats (seconds
    // in the C locale, a day-period marker in en_US) are not accepted by them.
    function formatTimeOfDay(date) {
        return Qt.formatTime(date, "HH:mm")
    }

    function changedNow(change) {
        const date = new Date(root.now)
        change(date)
        root.now = date
    }

    function incrementYear() {
        changedNow(date => date.setFullYear(date.getFullYear() + 1))
    }

    function decrementYear() {
        changedNow(date => date.setFullYear(date.getFullYear() - 1))
    }

    function incrementMonth() {
        changedNow(date => date.setMonth(date.getMonth() + 1))
    }

    function decrementMonth() {
        changedNow(date => date.setMonth(date.getMonth() - 1))
    }

    function stepTod(minutes) {
        changedNow(date => date.setMinutes(date.getMinutes() + minutes))
        timeRow.timeChange(root.now)
    }

    function incrementTod() {
        stepTod(root.timeStepsizeMinutes)
    }

    function decrementTod() {
        stepTod(-root.timeStepsizeMinutes)
    }

    // The next multiple of the step above, at most one minute short of a day.
    function incrementDuration() {
        const step = root.timeStepsizeMinutes
        durationPicker.rawMinutes = Math.min(24 * 60 - 1, Math.ceil((durationPicker.rawMinutes + 1) / step) * step)
        durationPicker.durationChange(durationPicker.rawMinutes)
    }

    // The previous multiple of the step below, at least one minute.
    function decrementDuration() {
        const step = root.timeStepsizeMinutes
        durationPicker.rawMinutes = Math.max(1, Math.floor((durationPicker.rawMinutes - 1) / step) * step)
        durationPicker.durationChange(durationPicker.rawMinutes)
    }

    // Only the fields on show count: a hidden field cannot be corrected by the user.
    readonly property bool inputValid: (!enableTimeSelection || !todText.inputInvalid)
                                       && (!enableDurationSelection || !durationText.inputInvalid)

    modal: true
    title: "Select date & time"

    onAccepted: {
        if (enableDateSelection || enableTimeSelection) {
            dateSelected(now.getFullYear(), now.getMonth(), now.getDate(), now.getHours(), now.getMinutes())
        }
        if (enableDurationSelection) {
            durationSelected(Math.floor(durationPicker.rawMinutes / 60), durationPicker.rawMinutes % 60)
        }
    }

    Component.onCompleted: {
        timeRow.timeChange(now)
        durationPicker.durationChange(durationPicker.rawMinutes)
    }

    // A value between a left and a right chevron button.
    component StepRow: Item {
        id: row

        default property alias content: middle.data
        readonly property alias buttonHeight: leftButton.height

        signal decrement
        signal increment

        width: parent.width
        implicitHeight: Math.max(leftButton.height, rightButton.height, middle.childrenRect.height)

        ButtonIcon {
            id: leftButton
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            sourceUrl: "../../images/chevronleft.svg"
            onClick: row.decrement()
        }

        Item {
            id: middle
            anchors.left: leftButton.right
            anchors.right: rightButton.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }

        ButtonIcon {
            id: rightButton
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            sourceUrl: "../../images/chevronright.svg"
            onClick: row.increment()
        }
    }

    // A framed one-line field between the chevrons, red while its text does not parse.
    component FieldFrame: RoundRectangle {
        required property bool invalid

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        border.width: 1
        border.color: invalid ? Theme.errorColor : Theme.grey
    }

    // The dialog takes the size of its one content item.
    Column {
        width: grid.implicitWidth

        StepRow {
            id: yearRow
            objectName: "yearRow"
            visible: root.enableDateSelection
            onDecrement: root.decrementYear()
            onIncrement: root.incrementYear()

            Label {
                objectName: "yearLabel"
                anchors.centerIn: parent
                text: root.now.toLocaleDateString(root.itemLocale, "yyyy")
            }
        }

        StepRow {
            id: monthRow
            objectName: "monthRow"
            visible: root.enableDateSelection
            onDecrement: root.decrementMonth()
            onIncrement: root.incrementMonth()

            Label {
                objectName: "monthLabel"
                anchors.centerIn: parent
                text: root.now.toLocaleDateString(root.itemLocale, "MMMM")
            }
        }

        // The toolkit's type information lacks the type of `locale`, hence the lint directives.
        DayOfWeekRow {
            objectName: "weekdayHeader"
            width: parent.width
            visible: root.enableDateSelection
            locale: root.itemLocale // qmllint disable type
        }

        MonthGrid {
            id: grid
            objectName: "dayGrid"

            readonly property int day: root.now.getDate()

            // A cell keeps the time of day; seconds start afresh.
            function pick(year, month, day) {
                root.now = new Date(year, month, day, root.now.getHours(), root.now.getMinutes())
            }

            visible: root.enableDateSelection
            month: root.now.getMonth()
            year: root.now.getFullYear()
            locale: root.itemLocale // qmllint disable type

            delegate: StandardButton {
                required property var model

                objectName: "day_" + model.month + "_" + model.day
                width: 30
                height: 30
                // Two-digit days fit the cell only without the button's own padding.
                padding: 0
                text: model.day
                selected: model.day === grid.day && model.month === grid.month
                palette.buttonText: highlight ? Theme.white : model.month === grid.month ? Theme.black : Theme.white60
                onClicked: grid.pick(model.year, model.month, model.day)
            }
        }

        StepRow {
            id: timeRow
            objectName: "timeRow"

            function timeChange(date) {
                todText.text = root.formatTimeOfDay(date)
            }

            visible: root.enableTimeSelection
            onDecrement: root.decrementTod()
            onIncrement: root.incrementTod()

            FieldFrame {
                height: timeRow.buttonHeight
                invalid: todText.inputInvalid

                TextInput {
                    id: todText
                    objectName: "todText"

                    // Worked out on every change of the text, as the user types.
                    property var parsedTime
                    readonly property bool inputInvalid: parsedTime === undefined

                    anchors.fill: parent
                    horizontalAlignment: TextInput.AlignHCenter
                    verticalAlignment: TextInput.AlignVCenter
                    color: inputInvalid ? Theme.errorColor : Theme.black
                    text: "?"

                    onTextChanged: parsedTime = QMLHelpers.tryParseHumanTime(text)
                    onParsedTimeChanged: {
                        if (parsedTime !== undefined) {
                            const time = parsedTime
                            root.changedNow(date => {
                                date.setMinutes(time.getMinutes())
                                date.setHours(time.getHours())
                            })
                        }
                    }
                    onEditingFinished: {
                        if (!inputInvalid) {
                            focus = false
                        }
                        timeRow.timeChange(root.now)
                    }
                }
            }
        }

        StepRow {
            id: durationPicker
            objectName: "durationPicker"

            property int rawMinutes: Math.min(24 * 60 - 1, Math.max(1, root.durationMinutes))

            function durationChange(minutes) {
                durationText.text = root.formatTimeOfDay(new Date(2000, 0, 1, 0, minutes))
            }

            visible: root.enableDurationSelection
            onDecrement: root.decrementDuration()
            onIncrement: root.incrementDuration()

            FieldFrame {
                height: durationPicker.buttonHeight
                invalid: durationText.inputInvalid

                TextInput {
                    id: durationText
                    objectName: "durationText"

                    // Worked out on every change of the text, as the user types; the text is
                    // written in the field's own form only once the editing ends, so that what
                    // is typed key by key is not rewritten under the cursor.
                    property var parsedDuration
                    readonly property bool inputInvalid: parsedDuration === undefined

                    anchors.fill: parent
                    horizontalAlignment: TextInput.AlignHCenter
                    verticalAlignment: TextInput.AlignVCenter
                    color: inputInvalid ? Theme.errorColor : Theme.black
                    text: "?"

                    onTextChanged: parsedDuration = QMLHelpers.tryParseHumanDuration(text)
                    onParsedDurationChanged: {
                        if (parsedDuration !== undefined) {
                            durationPicker.rawMinutes = parsedDuration
                        }
                    }
                    onEditingFinished: {
                        if (!inputInvalid) {
                            focus = false
                        }
                        durationPicker.durationChange(durationPicker.rawMinutes)
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "alarmDialogButtonOk"
            text: qsTr("OK")
            enabled: root.inputValid
            onClicked: root.accept()
        }

        Button {
            objectName: "alarmDialogButtonCancel"
            text: qsTr("Cancel")
            onClicked: root.reject()
        }
    }
}
