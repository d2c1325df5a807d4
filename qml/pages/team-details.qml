import QtQuick
import Tavimo
import ".."
import "../components"

// One team of the phone book: its name, its members by id, and the ways to reach them all:
// the team's room, or a call to every member (after which the overview shows the call).
Item {
    id: teamListsRoot

    required property var contactId
    readonly property Team team: Manager.contactService.getTeam(contactId)
    property int spacing: 24
    readonly property bool hasMembers: alphaSortedContactListview.count > 0

    objectName: "teamListsRoot"

    ContactModel {
        id: teamMemberList
        list: teamListsRoot.team?.teamMembers ?? null
    }

    ContactSortFilterProxyModel {
        id: proxyModel
        sourceModel: teamMemberList
    }

    Item {
        id: top
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        height: childrenRect.height

        Circle {
            id: teamIcon
            anchors.horizontalCenter: parent.horizontalCenter
            diameter: 128
            color: Theme.activeColor

            Image {
                anchors.centerIn: parent
                source: "../../images/participants.svg"
                sourceSize.width: 96
            }
        }

        CopyableText {
            id: teamName
            objectName: "teamName"
            anchors.top: teamIcon.bottom
            anchors.topMargin: 8
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.bold: true
            font.pixelSize: 24
            text: teamListsRoot.team?.screenName ?? ""
        }

        Row {
            id: buttons
            anchors.top: teamName.bottom
            anchors.topMargin: 8
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20

            ButtonPrimary {
                objectName: "messageButton"
                width: 140
                font.pixelSize: 12
                icon.source: "/images/message.svg"
                text: qsTr("Message")
                visible: teamListsRoot.hasMembers
                onClicked: Manager.router.OpenRoom(Manager.roomService.getRoomForTeam(teamListsRoot.team))
            }

            ButtonPrimary {
                objectName: "callButton"
                width: 140
                font.pixelSize: 12
                icon.source: "/images/call.svg"
                text: qsTr("Call")
                visible: teamListsRoot.hasMembers
                onClicked: {
                    Manager.callService.startGroupCall([teamListsRoot.contactId], false)
                    Manager.router.OpenOverview()
                }
            }
        }

        Rectangle {
            anchors.top: buttons.bottom
            anchors.topMargin: 20
            width: parent.width
            height: 1
            color: Theme.grey
        }
    }

    Item {
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20

        Text {
            id: heading
            width: parent.width
            font.bold: true
            text: qsTr("Team members")
        }

        ListView {
            id: alphaSortedContactListview
            objectName: "alphaSortedContactListview"
            anchors.top: heading.bottom
            anchors.topMargin: 16
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: teamListsRoot.spacing
            clip: true
            model: teamListsRoot.team ? proxyModel : null

            delegate: ContactItem {
                required property int index
                required property var model

                objectName: "contact_" + index
                contactModel: model
                width: alphaSortedContactListview.width
            }
        }
    }
}
