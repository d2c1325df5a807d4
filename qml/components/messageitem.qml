import QtQuick
import PageTag
import ".."
import "../components"

// One room of the side menu's list: its picture, its name and its marks (unread count, draft,
// favourite pin). Selected while the room's page is on top, unless the side menu overrides it.
StandardButton {
    id: entry

    // Null once the room's view has gone: a list lays out its rows after the room list changed,
    // so a dropped row may outlive its room for a moment.
    required property var room
    required property string displayText
    property var peek: Manager.router?.roomStack?.peek ?? null
    property var overrideSelected: undefined
    property color textColor: selected || highlight ? Theme.defaultColor
                                                   : room?.isUnread ? Theme.white : Theme.grey
    readonly property int contactCount: room?.contacts.length ?? 0

    width: 260
    height: 40
    selected: overrideSelected !== undefined ? overrideSelected
                                             : (peek?.pageTag === PageTag.Room && peek.activeRoom === room)

    Loader {
        id: picture
        objectName: "picture"
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: entry.contactCount === 1 ? personPicture : groupPicture
    }

    Component {
        id: personPicture
        Avatar {
            contactId: entry.room?.contacts[0]?.id ?? ""
        }
    }

    Component {
        id: groupPicture
        Circle {
            objectName: "groupCircle"
            diameter: 32
            color: Theme.activeColor

            CopyableText {
                objectName: "groupLetter"
                anchors.centerIn: parent
                text: (entry.room?.subject ?? "").charAt(0)
                color: "white"
                font.pixelSize: 12
                font.bold: true
                font.capitalization: Font.AllUppercase
            }
        }
    }

    Text {
        id: name
        objectName: "name"
        anchors.left: picture.right
        anchors.leftMargin: 11
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: picture.verticalCenter
        // The room's name with the search's matches marked, its own text escaped.
        text: entry.displayText
        textFormat: Text.StyledText
        font.pixelSize: 14
        font.bold: entry.room?.isUnread ?? false
        font.italic: entry.room?.isNotCreated ?? false
        color: entry.textColor

        Behavior on color {
            ColorAnimation {
                duration: 100
            }
        }
    }

    Row {
        objectName: "marks"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: picture.verticalCenter
        spacing: 4

        Rectangle {
            objectName: "unreadBadge"
            anchors.verticalCenter: parent.verticalCenter
            width: (entry.room?.unreadMessageCount ?? 0) <= 99 ? 20 : count.implicitWidth + 8
            height: 20
            radius: 10
            color: Theme.activeColor
            visible: (entry.room?.unreadMessageCount ?? 0) > 0

            Text {
                id: count
                anchors.centerIn: parent
                text: entry.room?.unreadMessageCount ?? 0
                color: "white"
                font.pixelSize: 12
            }
        }

        Text {
            objectName: "draftMark"
            anchors.verticalCenter: parent.verticalCenter
            text: Icons.faPen
            font.family: Theme.faSolid
            font.styleName: "Solid"
            font.pixelSize: 14
            color: entry.textColor
            visible: entry.room?.hasDraft ?? false

            Behavior on color {
                ColorAnimation {
                    duration: 100
                }
            }
        }

        Text {
            objectName: "favoritePin"
            anchors.verticalCenter: parent.verticalCenter
            text: Icons.faThumbtack
            font.family: Theme.faSolid
            font.styleName: "Solid"
            font.pixelSize: 14
            color: Theme.activeColor
            visible: entry.room?.isFavorite ?? false

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: entry.room.isFavorite = !entry.room.isFavorite
            }
        }
    }
}
