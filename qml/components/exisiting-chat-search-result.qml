import QtQuick
import QtQuick.Controls
import ".."
import "../components"

// One room of "EXISTING MESSAGES" on the new conversation page: its members' picture, its
// subject on one line and the time of its last message. A click anywhere opens the room
// through the room service's own view of it, which the chat page works on.
Item {
    id: existingRoot

    property var room: ({})
    readonly property date lastActive: room?.lastActivity ?? new Date(NaN)

    function openRoom() {
        Manager.router.OpenRoom(Manager.roomService.getRoom(room?.roomId ?? ""))
    }

    width: 270
    height: content.height

    Item {
        id: content
        width: existingRoot.width
        height: childrenRect.height

        AvatarItem {
            id: avatar
            objectName: "avatar"
            contacts: existingRoot.room?.contacts ?? []
            backgroundColor: Theme.white
        }

        Text {
            id: subjectLine
            objectName: "subjectLine"
            readonly property string fullText: existingRoot.room?.subject ?? ""
            anchors.bottom: avatar.verticalCenter
            anchors.left: avatar.right
            anchors.leftMargin: 13
            anchors.right: parent.right
            anchors.rightMargin: 13
            text: fullText

            ToolTip.text: fullText
            ToolTip.delay: 1000
            ToolTip.visible: subjectHover.hovered && subjectLine.truncated

            HoverHandler {
                id: subjectHover
                cursorShape: Qt.PointingHandCursor
            }
        }

        Text {
            id: label
            objectName: "lastActiveLabel"
            anchors.top: avatar.verticalCenter
            anchors.left: avatar.right
            anchors.leftMargin: 13
            text: qsTr("Last active ")
            font.pixelSize: 12
        }

        Text {
            objectName: "lastActiveDate"
            anchors.left: label.right
            anchors.verticalCenter: label.verticalCenter
            // A room without messages has no time of activity to show.
            text: isNaN(existingRoot.lastActive) ? "" : Qt.formatDateTime(existingRoot.lastActive, "dd/MM/yyyy")
            font.pixelSize: 12
        }
    }

    MouseArea {
        objectName: "clickArea"
        anchors.fill: content
        cursorShape: Qt.PointingHandCursor
        onClicked: existingRoot.openRoom()
    }
}
