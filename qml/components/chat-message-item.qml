import QtQuick
import MessageTypes
import ".."
import "../components"

// One row of a message list: the bubble, information row or date divider of its message,
// chosen and placed once; behind it the selection colour, which blinks when the message asks
// for attention, and the click that selects the message.
Item {
    id: messageItem

    property var messageModel: ({})
    property bool dashboardView: false
    property bool supressReadBy: false
    property int maxWidth: 440

    signal readByClicked()
    signal viewAllAttachmentsClicked()

    // The content of a type, or null; undefined for a type this row does not draw.
    function contentOf(type) {
        switch (type) {
        case MessageTypes.NORMAL:
            return bubble
        case MessageTypes.SUBJECT_CHANGE:
        case MessageTypes.PARTICIPANT_LEFT:
        case MessageTypes.PARTICIPANT_JOINED:
            return information
        case MessageTypes.DATE_DIVIDER:
        case MessageTypes.NEW_MESSAGES_DIVIDER:
            return dateDivider
        case undefined:
            return null
        default:
            return undefined
        }
    }

    function logUnknownType(type) {
        console.error("Found unknown MessageType in chatMessageItem: " + type)
    }

    // A bubble spans the row; information rows and dividers stand in its middle.
    function place(content) {
        if (dashboardView) {
            loader.anchors.left = messageItem.left
            return
        }
        if (content === bubble) {
            loader.anchors.horizontalCenter = undefined
            loader.anchors.left = messageItem.left
            loader.anchors.right = messageItem.right
        } else {
            loader.anchors.left = undefined
            loader.anchors.right = undefined
            loader.anchors.horizontalCenter = messageItem.horizontalCenter
        }
    }

    // Placed before it is made, so that the content is made at the width it gets.
    function choose() {
        const type = messageModel.messageType
        const content = contentOf(type)
        if (content === undefined) {
            logUnknownType(type)
            if (!dashboardView)
                logUnknownType(type)
            return
        }
        if (content !== null)
            place(content)
        loader.sourceComponent = content
    }

    // The selection click with the keys held during it (Ctrl adds, Shift selects a range): the
    // keys held by the time the list gets to it may already differ.
    function selectClicked(modifiers) {
        Manager.roomService.messageList.onSelectClicked(messageModel.id, modifiers)
    }

    implicitHeight: childrenRect.height

    Component.onCompleted: choose()

    BackgroundBlink {
        id: background
        objectName: "background"
        x: loader.x
        y: loader.y
        width: loader.width
        height: loader.height
        restColor: messageItem.messageModel.selected === true ? Theme.selected : Theme.white
        attentionColor: Theme.attentionColor

        MouseArea {
            objectName: "selectArea"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            onClicked: mouse => messageItem.selectClicked(mouse.modifiers)
        }
    }

    Loader {
        id: loader
        objectName: "loader"
        anchors.top: parent.top
        asynchronous: false
    }

    Connections {
        target: messageItem.messageModel.data ?? null
        ignoreUnknownSignals: true

        function onFlashAttention() {
            background.trigger()
            messageItem.messageModel.data.acknowledgeAttention()
            console.log("onFlashAttentionAlt")
        }
    }

    Component {
        id: bubble
        ChatMessageNormal {
            dashboardView: messageItem.dashboardView
            supressReadBy: messageItem.supressReadBy
            maxWidth: messageItem.maxWidth
            messageModel: messageItem.messageModel
            onReadByClicked: messageItem.readByClicked()
            onViewAllAttachmentsClicked: messageItem.viewAllAttachmentsClicked()
        }
    }

    Component {
        id: information
        ChatMessageInfo {
            messageModel: messageItem.messageModel
            dashboardView: messageItem.dashboardView
        }
    }

    Component {
        id: dateDivider
        ChatDateDivider {
            date: messageItem.messageModel.date
            isNewMessageDivider: messageItem.messageModel.messageType === MessageTypes.NEW_MESSAGES_DIVIDER
            width: messageItem.width
        }
    }
}
