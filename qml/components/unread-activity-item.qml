import QtQuick
import QtQuick.Controls
import MessageTypes
import ".."
import "../components"

// One unread message as a card: from whom (or in which room) and how long ago, a preview and
// the way to its room.
RoundRectangle {
    id: card
    objectName: "unreadActivityItem"

    property var messageModel: ({})
    // The time the card's age is told against: when the card was made.
    property date now: new Date()
    readonly property bool isNormal: messageModel.messageType === MessageTypes.NORMAL
    readonly property int maxSenderNameLength: 50

    // "now" within a minute (and for a time ahead of the clock), else by calendar days.
    function getLastContactTimeText() {
        const timestamp = messageModel.timestamp
        if (!timestamp)
            return ""
        const now = card.now
        if (now.getTime() - timestamp.getTime() < 60000)
            return "now"
        const today = new Date(now.getFullYear(), now.getMonth(), now.getDate())
        const day = new Date(timestamp.getFullYear(), timestamp.getMonth(), timestamp.getDate())
        // Rounded, not cut: a day with a clock change is 23 or 25 hours long.
        const days = Math.round((today.getTime() - day.getTime()) / 86400000)
        const time = Qt.formatTime(timestamp, "hh:mm")
        if (days === 0)
            return "today, " + time
        if (days === 1)
            return "yesterday, " + time
        return days + qsTr(" days ago")
    }

    function shortenedSenderName() {
        const name = messageModel.senderName ?? ""
        return name.length > maxSenderNameLength ? name.substring(0, maxSenderNameLength) + "..." : name
    }

    function getMessageHeader() {
        switch (messageModel.messageType) {
        case MessageTypes.NORMAL:
            return "From " + shortenedSenderName() + " " + getLastContactTimeText()
        case MessageTypes.SUBJECT_CHANGE: {
            const room = Manager.roomService?.getRoom(messageModel.roomId) ?? null
            return room ? "In " + room.subject + " " + getLastContactTimeText() : ""
        }
        case MessageTypes.PARTICIPANT_LEFT:
            return "From " + messageModel.leavingParticipantName + " " + getLastContactTimeText()
        case MessageTypes.PARTICIPANT_JOINED:
            return "From " + messageModel.joiningParticipantName + " " + getLastContactTimeText()
        default:
            return ""
        }
    }

    function goToRoom(roomId) {
        Manager.router.OpenRoom(Manager.roomService?.getRoom(roomId) ?? null)
    }

    height: content.height

    Rectangle {
        objectName: "unreadTint"
        anchors.fill: parent
        anchors.margins: 1
        visible: card.messageModel.isUnread === true
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Theme.activeColorTransparent002
            }
            GradientStop {
                position: 1
                color: Theme.white
            }
        }
    }

    Item {
        id: content
        width: card.width - 32
        height: childrenRect.y + childrenRect.height + 32
        anchors.verticalCenter: parent.verticalCenter

        Avatar {
            id: avatar
            objectName: "avatar"
            x: 16
            y: 16
            contactId: card.messageModel.senderId ?? ""
            backgroundColor: Theme.white
            opacity: card.isNormal ? 1 : 0
        }

        CopyableText {
            objectName: "header"
            x: card.isNormal ? avatar.x + avatar.width + 16 : 16
            anchors.verticalCenter: avatar.verticalCenter
            text: card.getMessageHeader()
        }

        ChatMessageItem {
            id: preview
            objectName: "preview"
            x: 16
            y: avatar.y + avatar.height + 16
            dashboardView: true
            messageModel: card.messageModel
            maxWidth: content.width - avatar.width - 16 - 2 * 16 - goToMessage.width
            implicitWidth: maxWidth
        }
    }

    Button {
        id: goToMessage
        objectName: "goToMessage"
        anchors.verticalCenter: content.verticalCenter
        anchors.right: content.right
        text: qsTr("GO TO MESSAGE")
        onClicked: card.goToRoom(card.messageModel.roomId)

        // No ids inside: the style defers its content item.
        contentItem: Row {
            leftPadding: 16
            rightPadding: 16
            spacing: 16

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: goToMessage.text
                color: Theme.activeColor
                font.bold: true
                font.pixelSize: Theme.textSize14
            }

            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: "../../images/arrow-right-red.svg"
                sourceSize.height: 24
            }
        }

        background: RoundRectangle {
            color: Theme.activeColorLight
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onPressed: mouse => mouse.accepted = false
        }
    }
}
