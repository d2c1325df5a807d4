import QtQuick
import ".."
import "../components"

// The shape that teams and companies share in phone-book lists: a round badge with the group
// pictogram, a bold name over a count line, and a click anywhere (the click area lies above
// everything). With a width limit the lines are elided 32 px short of the item's width.
RoundRectangle {
    id: badgeItem

    property string name
    property string countText
    property int fontSize: 16
    property bool limitWidth: true

    signal activated()

    height: 48

    Circle {
        id: badge
        objectName: "badge"
        diameter: 32
        color: Theme.activeColor

        Image {
            anchors.centerIn: parent
            width: 24
            sourceSize.width: 24
            fillMode: Image.PreserveAspectFit
            source: "../../images/participants.svg"
        }
    }

    Line {
        id: nameLine
        objectName: "nameLine"
        text: badgeItem.name
        font.bold: true
    }

    Line {
        objectName: "countLine"
        y: nameLine.height
        text: badgeItem.countText
    }

    MouseArea {
        objectName: "clickArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: badgeItem.activated()
    }

    component Line: Text {
        x: badge.width + 16
        width: badgeItem.limitWidth ? badgeItem.width - 32 : implicitWidth
        elide: badgeItem.limitWidth ? Text.ElideRight : Text.ElideNone
        color: Theme.black
        font.pixelSize: badgeItem.fontSize
    }
}
