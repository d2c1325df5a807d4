import QtQuick
import MessageTypes
import ".."
import "../components"

// A title change, or a member who left or joined: the time above a tinted box with an icon, a
// thin line and the sentence. Filled once, when the row is made.
Item {
    id: info

    property var messageModel: ({})
    property bool dashboardView: false

    readonly property int margin: 13

    // Membership sentences in the dashboard name the room too, when it is known.
    function withRoomSubject(sentence) {
        if (!dashboardView)
            return sentence
        const room = Manager.roomService?.getRoom(messageModel.roomId) ?? null
        return room ? sentence + " " + room.subject : sentence
    }

    function fill() {
        switch (messageModel.messageType) {
        case MessageTypes.SUBJECT_CHANGE:
            infoIcon.source = "../../images/info-blue.svg"
            mainText.text = messageModel.newSubject === ""
                ? qsTr("Conversation title was cleared")
                : qsTr("Conversation title was changed to ") + messageModel.newSubject
            break
        case MessageTypes.PARTICIPANT_LEFT:
            infoIcon.source = "../../images/participant-left.svg"
            mainText.text = withRoomSubject(messageModel.leavingParticipantName + qsTr(" left the conversation"))
            break
        case MessageTypes.PARTICIPANT_JOINED:
            infoIcon.source = "../../images/participant-joined.svg"
            mainText.text = withRoomSubject(messageModel.joiningParticipantName + qsTr(" joined the conversation"))
            break
        }
        sendTime.text = Qt.formatTime(messageModel.timestamp, "hh:mm")
    }

    width: childrenRect.width
    height: childrenRect.height

    Component.onCompleted: {
        if (messageModel !== undefined)
            fill()
    }

    CopyableText {
        id: sendTime
        objectName: "sendTime"
        anchors.right: messageItem.right
        text: "00:00"
        color: Theme.defaultColor60
        font.pixelSize: Theme.textSize12
    }

    RoundRectangle {
        id: messageItem
        objectName: "messageItem"
        anchors.top: sendTime.bottom
        width: infoIcon.width + info.margin + infoDivider.width + info.margin + mainText.width + 2 * info.margin
        height: mainText.height + 2 * info.margin
        color: Theme.defaultColorTint5

        Image {
            id: infoIcon
            objectName: "infoIcon"
            x: info.margin
            anchors.verticalCenter: mainText.verticalCenter
        }

        Rectangle {
            id: infoDivider
            anchors.left: infoIcon.right
            anchors.leftMargin: info.margin
            width: 1
            height: messageItem.height
            color: Theme.grey
        }

        // A text of the program's own around names and subjects that others chose: plain.
        CopyableText {
            id: mainText
            objectName: "mainText"
            anchors.top: parent.top
            anchors.topMargin: info.margin
            anchors.left: infoDivider.right
            anchors.leftMargin: info.margin
            wrapMode: TextEdit.NoWrap
            font.pixelSize: 16
        }
    }
}
