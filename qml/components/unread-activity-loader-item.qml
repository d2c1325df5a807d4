import QtQuick
import MessageTypes
import ".."
import "../components"

// One row of the dashboard's unread list: a date divider or a message card, chosen once.
Item {
    id: loaderItem

    property var messageModel: ({})

    height: loader.height

    function chosenComponent() {
        if (messageModel.messageType === MessageTypes.DATE_DIVIDER)
            return dateDivider
        return messageModel.messageType === undefined ? null : card
    }

    Component.onCompleted: loader.sourceComponent = chosenComponent()

    Loader {
        id: loader
        width: loaderItem.width
    }

    Component {
        id: dateDivider
        ChatDateDivider {
            date: loaderItem.messageModel.date
            width: loaderItem.width
        }
    }

    Component {
        id: card
        UnreadActivityItem {
            messageModel: loaderItem.messageModel
        }
    }
}
