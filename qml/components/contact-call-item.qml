import QtQuick
import QtQuick.Controls
import ".."
import "../components"

// One participant row of the group call page: avatar with the host mark, the name, the call
// state or the running call time, and for the conference host a hang-up disc on every other
// running participant. Rows are made anew on every change of the call, and a participant's
// values never change, so they are read once.
RoundRectangle {
    id: participantBackground

    property var contact: modelData

    width: parent?.width ?? 0
    height: participantItem.height + 20
    color: Theme.defaultColor80

    Avatar {
        id: avatar
        objectName: "avatar"
        contactId: participantBackground.contact?.id ?? ""
        anchors.left: parent.left
        anchors.leftMargin: 30
        anchors.verticalCenter: participantItem.verticalCenter

        Image {
            objectName: "avatarHostIndication"
            anchors.fill: parent
            source: "../../images/host.svg"
            sourceSize.width: 32
            visible: participantBackground.contact?.isHost ?? false
        }
    }

    Column {
        id: participantItem
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.left: avatar.right
        anchors.leftMargin: 13
        width: participantBackground.width - avatar.width - 30 - removeContactButton.width - 15 - 2 * 13
        spacing: 4

        Text {
            id: participantName
            objectName: "participantName"
            width: parent.width
            color: Theme.white
            text: participantBackground.contact?.screenName ?? ""

            MouseArea {
                id: ma
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
            }

            ToolTip {
                objectName: "nameToolTip"
                text: participantName.text
                delay: 1000
                visible: ma.containsMouse
            }
        }

        Text {
            objectName: "stateText"
            width: participantName.width
            color: Theme.white
            font.pixelSize: 12
            text: participantBackground.contact?.status ?? ""
            visible: !(participantBackground.contact?.isActive ?? false)
        }

        CallTimerDisplay {
            id: participantTimer
            objectName: "participantTimer"
            pixelSize: 12
            visible: participantBackground.contact?.isActive ?? false
        }
    }

    Circle {
        id: removeContactButton
        objectName: "removeContactButton"
        diameter: 40
        color: Theme.activeColor
        anchors.right: parent.right
        anchors.rightMargin: 15
        anchors.verticalCenter: avatar.verticalCenter
        // The service is asked only for a running participant, once, as the row is made.
        visible: (participantBackground.contact?.isActive ?? false) && Manager.callService.isConferenceHostedByMe()

        ButtonIcon {
            anchors.centerIn: parent
            sourceUrl: "../../images/hang-up.svg"
            sourceHeight: 20
            iconColor: Theme.white
            onClick: removeParticipant(participantBackground.contact.id)
        }
    }

    Component.onCompleted: participantTimer.timer.start()
}
