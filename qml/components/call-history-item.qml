import QtQuick
import QtQuick as QQ
import QtQuick.Layouts
import ".."

// One call of a contact's call history: start, direction, how it
// ended and its length. A call without an end shows neither reason nor length.
RowLayout {
    id: row

    // A CallHistoryItem: start, direction, endReason and the length as text.
    required property var modelData

    function directionText(direction) {
        switch (direction) {
        case 0:
            return qsTr("Outgoing audio call")
        case 1:
            return qsTr("Incoming audio call")
        case 2:
            // Its participants' streams went both ways.
            return qsTr("Audio call")
        default:
            return ""
        }
    }

    function endReasonText(reason) {
        switch (reason) {
        case 0:
            return qsTr("Call Ended")
        case 1:
        case 7:
            return qsTr("Call was rejected")
        case 2:
            return qsTr("Call timed out")
        case 3:
            return qsTr("Already in a call")
        case 4:
        case 5:
            return qsTr("Error")
        case 6:
            return qsTr("User is offline or unreachable")
        case 11:
            return qsTr("Call refused: not encrypted")
        default:
            return ""
        }
    }

    spacing: 5

    QQ.Text {
        id: startLabel
        objectName: "historyStart"
        text: Qt.formatTime(new Date(modelData.start), "HH:mm")
    }

    QQ.Text {
        id: directionLabel
        objectName: "historyDirection"
        Layout.preferredWidth: (row.width - startLabel.width - durationLabel.width) / 2 - 16
        Layout.alignment: Qt.AlignRight
        horizontalAlignment: QQ.Text.AlignRight
        rightPadding: 16
        text: row.directionText(modelData.direction)
    }

    QQ.Text {
        objectName: "historyEndReason"
        Layout.preferredWidth: directionLabel.width
        leftPadding: 16
        color: modelData.endReason === 0 ? Theme.black : Theme.activeColor
        text: modelData.duration !== "" ? row.endReasonText(modelData.endReason) : ""
    }

    QQ.Text {
        id: durationLabel
        objectName: "historyDuration"
        text: modelData.duration
    }
}
