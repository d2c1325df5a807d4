import QtQuick
import ".."
import "../components"

// The picture of a list of people: the person's avatar for exactly one, the group stack with
// the count otherwise. A new single person keeps the avatar and only changes its id.
Item {
    id: avatarItem

    property var contacts: ({})
    property int diameter: 32
    property color backgroundColor: Theme.defaultColor
    property int pixelSize: 14
    property int offset: 2
    readonly property int count: contacts?.length ?? 0

    width: loader.width
    height: loader.height

    Loader {
        id: loader
        sourceComponent: avatarItem.count === 1 ? single : several
    }

    Component {
        id: single
        Avatar {
            showStatusIcon: false
            contactId: avatarItem.contacts[0]?.id ?? ""
            diameter: avatarItem.diameter
            backgroundColor: avatarItem.backgroundColor
        }
    }

    Component {
        id: several
        GroupAvatar {
            numberOfParticipants: avatarItem.count
            diameter: avatarItem.diameter
            backgroundColor: avatarItem.backgroundColor
            pixelSize: avatarItem.pixelSize
            offset: avatarItem.offset
        }
    }
}
