import QtQuick
import ContactType
import ".."
import "../components"

// One person or conference entry of a phone-book list: the avatar, the name and the
// information line (company, department and job title). A click opens the entry's page, or,
// with defaultClick off, only reports itself. The name is plain text: it is the person's own
// choice.
RoundRectangle {
    id: contactItem

    property var contactModel: ({})
    property var displayName: contactModel.screenName
    property int fontSize: 16
    property bool defaultClick: true
    property color backgroundColor: Theme.white
    // A conference domain is no person: the phone book has no contact for its id.
    readonly property bool isDomain: contactModel.type === ContactType.DOMAIN_CONFERENCE_TYPE

    signal click()

    // "Acme - Sales - Engineer"; each missing part is left out with its separator, so a
    // person without a company gets a line that begins with the separator.
    function getContactInfo(row) {
        let info = row?.company ?? ""
        for (const part of [row?.department, row?.title]) {
            if (part !== undefined && part !== null && part !== "")
                info += " - %1".arg(part)
        }
        return info
    }

    function activate() {
        console.log("Clicked on contact of type: " + contactModel.type + "/" + typeof contactModel)
        if (!defaultClick) {
            click()
        } else if (isDomain) {
            Manager.router.PushDomainContact(contactModel.data)
        } else {
            Manager.router.PushContact(contactModel.data)
        }
    }

    color: backgroundColor
    height: nameLine.height + infoLine.height

    MouseArea {
        objectName: "clickArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: contactItem.activate()
    }

    Avatar {
        id: avatar
        objectName: "avatar"
        contactId: contactItem.isDomain ? "" : (contactItem.contactModel.id ?? "")
        initialsWithoutContact: contactItem.isDomain ? (contactItem.contactModel.initials ?? "") : ""
        backgroundColor: Theme.white
        showStatusIcon: false
        diameter: contactItem.height
        width: diameter + 8
    }

    Text {
        id: nameLine
        objectName: "nameLine"
        // Anchored, not bound: the avatar's size follows the row's height, which follows the
        // lines, and a binding through that circle left the line with a stale width.
        anchors.left: avatar.right
        anchors.right: contactItem.right
        text: contactItem.displayName ?? ""
        font.bold: true
        font.pixelSize: contactItem.fontSize
    }

    Text {
        id: infoLine
        objectName: "infoLine"
        anchors.left: nameLine.left
        y: nameLine.height
        text: contactItem.getContactInfo(contactItem.contactModel)
        elide: Text.ElideNone
    }
}
