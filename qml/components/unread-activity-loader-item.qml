import QtQuick
import ".."
import "../components"

// Stand-in for the dashboard's unread message card until the card exists: who sent what.
Item {
    id: item

    property var messageModel: ({})

    implicitHeight: label.height + 16

    CopyableText {
        id: label
        objectName: "unreadActivityText"
        y: 8
        width: item.width
        text: item.messageModel.messageType === undefined ? ""
                                                          : item.messageModel.senderName + ": " + item.messageModel.text
    }
}
