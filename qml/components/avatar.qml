import QtQuick
import ".."
import "../components"

// One person: the logo picture once it has loaded, otherwise a disc in the person's colour
// with the initials. The checksum in the picture's source makes a new logo a new request.
Item {
    id: avatar

    required property string contactId
    property var contact: contactId === "" ? null : Manager.contactService?.getContact(contactId) ?? null
    property int diameter: 32
    property bool showStatusIcon: false
    property color statusColor: Theme.onlineColor
    property color backgroundColor: Theme.defaultColor
    // Shown without a contact: the initials of an entry that is no person, such as a
    // conference domain, which has no contact to look up.
    property string initialsWithoutContact: ""
    readonly property bool pictureShown: picture.status === Image.Ready

    // Empty, so that nothing is requested, without a logo or at a size too small to show one.
    function pictureSource() {
        if (!contact || !contact.logoChecksum || diameter <= 1)
            return ""
        return "image://logo/%1/%2".arg(contact.logoChecksum).arg(contact.id)
    }

    width: diameter
    height: diameter

    Item {
        id: pictureLayer
        width: avatar.diameter
        height: avatar.diameter
        visible: avatar.pictureShown

        Image {
            id: picture
            objectName: "picture"
            anchors.fill: parent
            asynchronous: true
            sourceSize.width: avatar.diameter
            sourceSize.height: avatar.diameter
            source: avatar.pictureSource()
        }

        Circle {
            id: statusRing
            objectName: "statusDot"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            diameter: 12
            color: avatar.backgroundColor
            visible: avatar.showStatusIcon

            Circle {
                anchors.centerIn: parent
                diameter: 10
                color: avatar.statusColor
            }
        }
    }

    Circle {
        id: initialsDisc
        objectName: "initialsDisc"
        diameter: avatar.diameter
        visible: !avatar.pictureShown
        color: avatar.contact ? avatar.contact.color : Theme.activeColor

        CopyableText {
            objectName: "initials"
            anchors.centerIn: parent
            text: avatar.contact ? avatar.contact.initials : avatar.initialsWithoutContact
            font.bold: true
            font.capitalization: Font.AllUppercase
            font.pixelSize: 0.35 * avatar.diameter
            color: QMLHelpers.isLightColor(initialsDisc.color) ? "black" : "white"
        }
    }
}
