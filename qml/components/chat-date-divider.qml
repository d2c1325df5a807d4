import QtQuick
import ".."
import "../components"

// Stand-in for the chat's date divider until the chat page exists: the day on a line.
Item {
    id: divider

    property date date

    implicitHeight: label.height

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: divider.width
        height: 1
        color: Theme.greyLight
    }

    Text {
        id: label
        anchors.horizontalCenter: parent.horizontalCenter
        text: divider.date.toLocaleDateString(Qt.locale(), Locale.ShortFormat)
        font.pixelSize: Theme.textSize12
        color: Theme.hintTextColor
    }
}
