import QtQuick
import QtQuick.Controls
import Tavimo
import ".."
import "../components"

// Every file of every room, newest message first and grouped by the message that carries it,
// with a search over file, room and sender names taken literally and in any case. A click on a
// group, or beside a file, opens the room at that message; a click on the file itself opens or
// saves it. Names come from other people and show as plain text.
FocusScope {
    id: attachmentBrowserRoot
    objectName: "attachmentBrowserRoot"

    // A group's message in its room: the room's page replaces the stack, then the list centres
    // the message and makes it blink.
    function goToOriginalMessage(sourceObj) {
        Manager.router.OpenRoom(Manager.roomService.getRoom(sourceObj.roomId))
        Manager.roomService.scrollToMessage(sourceObj.messageId)
    }

    LiteralSearchProxyModel {
        id: proxyModel
        sourceModel: Manager.attachmentsModel
        roleName: "compositeSearch"
        searchText: searchBox.textContent
    }

    SearchInput {
        id: searchBox
        objectName: "searchBox"
        focus: true
        height: 44
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        hintText: qsTr("Search attachment")
    }

    ListView {
        id: attachmentsView
        objectName: "attachmentsView"
        anchors.top: searchBox.bottom
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.bottomMargin: 20
        clip: true
        spacing: 10
        model: proxyModel
        ScrollBar.vertical: scrollBar

        section.property: "roomUser"
        section.delegate: Item {
            id: header

            required property string section
            readonly property var parsed: JSON.parse(section)

            objectName: "attachmentSection"
            width: headerText.x + headerText.implicitWidth
            height: attachmentAvatar.height + 10

            Avatar {
                id: attachmentAvatar
                objectName: "attachmentAvatar"
                contactId: header.parsed.contactId
            }

            Text {
                id: headerText
                objectName: "attachmentSectionText"
                anchors.left: attachmentAvatar.right
                anchors.leftMargin: 20
                anchors.verticalCenter: attachmentAvatar.verticalCenter
                text: QMLHelpers.formatAttachmentContext(header.parsed.author, header.parsed.room,
                                                         new Date(header.parsed.date))
            }

            MouseArea {
                objectName: "attachmentSectionArea"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: attachmentBrowserRoot.goToOriginalMessage(header.parsed)
            }
        }

        delegate: Item {
            id: row

            required property int index
            // The roles through the model object: an item's own "data" holds its children.
            required property var model

            width: attachmentsView.width
            height: attachmentContent.height

            // Under the file: only a click beside it reaches the message.
            MouseArea {
                objectName: "attachmentRowArea_" + row.index
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: attachmentBrowserRoot.goToOriginalMessage(JSON.parse(row.model.roomUser))
            }

            Attachment {
                id: attachmentContent
                objectName: "attachmentItem_" + row.index
                // One and a half avatars in from the group's edge.
                x: 48
                attachmentModel: row.model.data
            }
        }
    }

    ScrollBar {
        id: scrollBar
        objectName: "attachmentsScrollBar"
        anchors.left: attachmentsView.right
        anchors.top: attachmentsView.top
        anchors.bottom: attachmentsView.bottom
    }
}
