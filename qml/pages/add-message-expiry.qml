import QtQuick
import "../components"
import ".."

// Limits when the next message of the open room can be read: from a date, until a date, for a
// duration from its first reading. The page reads the room's settings once, lets the user edit
// them with the calendar dialog and hands the result back; it never writes to the room.
// The field texts, not the date properties, decide whether APPLY is enabled and whether a
// field's reset cross shows: every step changes a property and its text together.
Item {
    id: messageExpiryRoot

    property string dateFormat: "dd-MM-yyyy HH:mm"
    property bool leftSideClose: Qt.platform.os === "osx"
    property date nulldate: new Date(0)
    property date fromDate: nulldate
    property date toDate: nulldate
    property int durationHours: 0
    property int durationMinutes: 0
    readonly property bool isValid: dateRangeFromItem.text !== "" || dateRangeToItem.text !== ""
                                    || expireItem.text !== ""

    signal close
    signal appliedMessageExpiry(date fromDate, date toDate, int hours, int minutes)

    function apply() {
        appliedMessageExpiry(fromDate, toDate, durationHours, durationMinutes)
    }

    // A pick on the day of the null date (in UTC) counts as unset, whatever its time of day.
    function datesEquals(date1, date2) {
        return date1.getUTCFullYear() === date2.getUTCFullYear() && date1.getUTCMonth() === date2.getUTCMonth()
                && date1.getUTCDate() === date2.getUTCDate()
    }

    function isSet(date) {
        return !datesEquals(date, nulldate)
    }

    function formatted(date) {
        return Qt.formatDateTime(date, dateFormat)
    }

    function setFromDate(year, month, day, hours, minutes) {
        const date = new Date(year, month, day, hours, minutes, 0, 0)
        if (isSet(toDate) && toDate < date) {
            errorMessage.text = qsTr("From date must be earlier than To date")
            return
        }
        fromDate = date
        dateRangeFromItem.text = formatted(date)
    }

    function setToDate(year, month, day, hours, minutes) {
        const date = new Date(year, month, day, hours, minutes, 0, 0)
        if (isSet(fromDate) && date < fromDate) {
            errorMessage.text = qsTr("To date must be later than From date")
            return
        }
        toDate = date
        dateRangeToItem.text = formatted(date)
    }

    function setDuration(hours, minutes) {
        if (hours === 0 && minutes === 0) {
            errorMessage.text = qsTr("Duration must be greater than 0")
            return
        }
        durationHours = hours
        durationMinutes = minutes
        expireItem.text = qsTr("%1 %2 and %3 %4").arg(hours).arg(hours === 1 ? "hour" : "hours")
                .arg(minutes).arg(minutes === 1 ? "minute" : "minutes")
    }

    // Opens the calendar dialog level with the pressed field; it reports to the callback and
    // goes away when closed, by OK or by Cancel.
    function openCalendar(field, properties) {
        errorMessage.text = ""
        const dialog = calendarComponent.createObject(messageExpiryRoot, Object.assign({top: field.y + messageExpiryMain.y},
                                                                                     properties))
        dialog.dateSelected.connect(dialog.callback)
        dialog.durationSelected.connect(dialog.callback)
        if (isSet(dialog.initialDate)) {
            dialog.now = dialog.initialDate
        }
        dialog.open()
    }

    Component.onCompleted: {
        const expiry = Manager.roomService.activeRoom ? Manager.roomService.activeRoom.nextMessageExpiry : null
        if (!expiry) {
            return
        }
        if (expiry.fromDate !== 0) {
            console.debug("Next message visible from", expiry.fromDate)
            fromDate = new Date(expiry.fromDate)
            dateRangeFromItem.text = formatted(fromDate)
        }
        if (expiry.toDate !== 0) {
            toDate = new Date(expiry.toDate)
            dateRangeToItem.text = formatted(toDate)
        }
        if (expiry.duration !== 0) {
            const hours = Math.floor(expiry.duration / 3600)
            const minutes = Math.floor((expiry.duration - hours * 3600) / 60)
            durationHours = hours
            durationMinutes = minutes
            setDuration(hours, minutes)
        }
    }

    Component {
        id: calendarComponent

        CalendarItem {
            id: calendar
            objectName: "expiryCalendar"

            property date initialDate: messageExpiryRoot.nulldate
            required property var callback
            required property real top

            x: messageExpiryRoot.width / 2 - width / 2
            y: top

            onClosed: {
                dateSelected.disconnect(callback)
                durationSelected.disconnect(callback)
                calendar.destroy()
            }
        }
    }

    // One of the three settings: its value, a reset cross while it has one, and the calendar
    // button.
    component Field: RoundRectangle {
        id: field

        property alias text: value.text
        // The names of the parts: value text, reset cross, vertical line, calendar button.
        required property list<string> partNames
        // The duration's text runs under the buttons.
        property bool textUnderButtons: false

        signal resetClicked
        signal calendarClicked

        width: parent.width
        height: 44
        border.width: 1
        border.color: Theme.grey

        Text {
            id: value
            objectName: field.partNames[0]
            anchors.left: parent.left
            anchors.right: field.textUnderButtons ? parent.right : line.left
            anchors.margins: 10
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 14
        }

        ButtonIcon {
            id: resetCross
            objectName: field.partNames[1]
            anchors.right: line.left
            anchors.rightMargin: 6
            anchors.verticalCenter: value.verticalCenter
            sourceUrl: "../../images/close.svg"
            visible: value.text !== ""
            onClick: field.resetClicked()
        }

        Rectangle {
            id: line
            objectName: field.partNames[2]
            anchors.right: calendarButton.left
            anchors.rightMargin: 12
            width: 1
            height: parent.height
            color: Theme.grey
        }

        ButtonIcon {
            id: calendarButton
            objectName: field.partNames[3]
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            sourceUrl: "../../images/calendar.svg"
            onClick: field.calendarClicked()
        }
    }

    component Gap: Item {
        width: 1
    }

    component Header: CopyableText {
        font.bold: true
    }

    component Description: CopyableText {
        width: parent.width
        textFormat: TextEdit.AutoText
    }

    RoundRectangle {
        id: closeButton
        objectName: "closeButton"
        width: 36
        height: 36
        y: 15
        x: messageExpiryRoot.leftSideClose ? 20 : messageExpiryRoot.width - width - 20
        color: Theme.defaultColor

        Image {
            anchors.centerIn: parent
            source: "../../images/close.svg"
            sourceSize.width: 24
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: messageExpiryRoot.close()
        }
    }

    CopyableText {
        id: title
        objectName: "title"
        x: messageExpiryRoot.leftSideClose ? closeButton.x + closeButton.width + 16 : 16
        anchors.verticalCenter: closeButton.verticalCenter
        font.pixelSize: Theme.textSize16
        font.bold: true
        text: qsTr("MESSAGE EXPIRY")
    }

    Rectangle {
        id: divider
        anchors.top: closeButton.bottom
        anchors.topMargin: 15
        width: parent.width
        height: 1
        color: Theme.greyLight
    }

    Column {
        id: messageExpiryMain
        anchors.top: divider.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20

        Description {
            id: dateRangeText
            topPadding: 16
            text: qsTr("Limit message visibility. Options can be used individually or in combination.")
        }

        Gap { height: 16 }
        Header {
            id: dateRangeFromHeader
            text: qsTr("Available from")
        }
        Gap { height: 8 }
        Description {
            id: dateRangeFromDescription
            text: qsTr("Set a date for when message will become visible.")
        }
        Gap { height: 6 }
        Field {
            id: dateRangeFromItem
            objectName: "dateRangeFromItem"
            partNames: ["dateRangeFromInput", "dateRangeFromReset", "dateRangeFromDivider", "dateRangeFromCalendarIcon"]
            onResetClicked: {
                messageExpiryRoot.fromDate = messageExpiryRoot.nulldate
                text = ""
            }
            onCalendarClicked: messageExpiryRoot.openCalendar(
                                   dateRangeFromItem, {initialDate: messageExpiryRoot.fromDate,
                                       callback: messageExpiryRoot.setFromDate})
        }

        Gap { height: 16 }
        Header {
            id: dateRangeToHeader
            text: qsTr("Available to")
        }
        Gap { height: 8 }
        Description {
            id: dateRangeToDescription
            text: qsTr("Set an end date for message visibility. Effective end date may be shorter if <i>Expire after</i> has been set.")
        }
        Gap { height: 16 }
        Field {
            id: dateRangeToItem
            objectName: "dateRangeToItem"
            partNames: ["dateRangeToInput", "dateRangeToReset", "dateRangeToDivider", "dateRangeToCalendarIcon"]
            onResetClicked: {
                messageExpiryRoot.toDate = messageExpiryRoot.nulldate
                text = ""
            }
            onCalendarClicked: messageExpiryRoot.openCalendar(
                                   dateRangeToItem, {initialDate: messageExpiryRoot.toDate,
                                       callback: messageExpiryRoot.setToDate})
        }

        Gap { height: 16 }
        Header {
            id: expireHeader
            text: qsTr("Expire after")
        }
        Gap { height: 8 }
        Description {
            id: expireDescription
            text: qsTr("Limit message visibility to a fixed duration. The duration begins after message has been read. Effective duration may be shorter if <i>Available to</i> has been set.")
        }
        Gap { height: 16 }
        Field {
            id: expireItem
            objectName: "expireItem"
            partNames: ["expireInput", "durationReset", "expireDivider", "expireCalendarIcon"]
            textUnderButtons: true
            onResetClicked: {
                messageExpiryRoot.durationHours = 0
                messageExpiryRoot.durationMinutes = 0
                text = ""
            }
            // The duration field starts at the duration set, else at the dialog's own hour.
            onCalendarClicked: {
                const properties = {callback: messageExpiryRoot.setDuration, title: qsTr("Expire after"),
                    enableDateSelection: false, enableTimeSelection: false, enableDurationSelection: true}
                const minutes = messageExpiryRoot.durationHours * 60 + messageExpiryRoot.durationMinutes
                if (minutes > 0) {
                    properties.durationMinutes = minutes
                }
                messageExpiryRoot.openCalendar(expireItem, properties)
            }
        }

        Gap { height: 48 }
        Row {
            id: buttonRow
            spacing: 20

            ButtonPrimary {
                id: applyButton
                objectName: "applyButton"
                width: 120
                height: 44
                text: qsTr("APPLY")
                enabled: messageExpiryRoot.isValid
                onClicked: messageExpiryRoot.apply()
            }

            ButtonSecondary {
                id: cancelButton
                objectName: "cancelButton"
                width: 120
                height: 44
                text: qsTr("CANCEL")
                onClicked: messageExpiryRoot.close()
            }
        }

        Gap { height: 20 }
        CopyableText {
            id: errorMessage
            objectName: "errorMessage"
            width: parent.width
            color: Theme.activeColor
        }
    }
}
