import QtQuick
import QtQuick.Controls
import ContactType
import Tavimo
import ".."
import "../components"

// One member (or team) of a room's lists: avatar, name (grey for people who are not
// registered, and for teams), the administrator mark with its tool tip. A click opens the
// contact's or team's page and then asks the enclosing page to close.
Item {
    id: chatInfoItem

    required property var contact
    property string contactId: contact?.id ?? ""
    property bool isAdmin: false
    property string status: "Online"
    property alias infoMa: infoMa
    property alias avatar: avatar

    signal closeFromInfoItem()

    function navigateToContact() {
        if (contact?.type === ContactType.TEAM_TYPE)
            Manager.router.PushTeam(contact)
        else
            Manager.router.PushContact(contact)
        closeFromInfoItem()
    }

    height: avatar.height

    Avatar {
        id: avatar
        objectName: "avatar"
        width: 48
        contactId: chatInfoItem.contactId
        showStatusIcon: false
        backgroundColor: Theme.white
    }

    Text {
        id: nameTxt
        objectName: "nameTxt"
        x: avatar.x + avatar.width + 13
        anchors.verticalCenter: statusInfoItem.visible ? undefined : avatar.verticalCenter
        anchors.bottom: statusInfoItem.visible ? avatar.verticalCenter : undefined
        text: chatInfoItem.contact?.screenName ?? ""
        elide: Text.ElideNone
        font.bold: true
        font.pixelSize: Theme.textSize16
        color: chatInfoItem.contact?.isRegistered === true ? Theme.black : Theme.defaultColor60
    }

    Image {
        id: adminIndication
        objectName: "adminIndication"
        anchors.left: nameTxt.right
        anchors.leftMargin: 13
        anchors.verticalCenter: nameTxt.verticalCenter
        width: nameTxt.height
        height: nameTxt.height
        sourceSize.width: width
        sourceSize.height: height
        source: "../../images/host.svg"
        visible: chatInfoItem.isAdmin

        ToolTip.text: qsTr("This user is an administrator in this room")
        ToolTip.visible: adminHover.containsMouse

        InertMouseArea {
            id: adminHover
            objectName: "adminHover"
            anchors.fill: parent
        }
    }

    StatusInfo {
        id: statusInfoItem
        objectName: "statusInfoItem"
        x: avatar.width + 13
        y: avatar.height / 2
        status: chatInfoItem.status
        visible: false
    }

    MouseArea {
        id: infoMa
        objectName: "infoMa"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        cursorShape: Qt.PointingHandCursor
        onClicked: chatInfoItem.navigateToContact()
    }
}
