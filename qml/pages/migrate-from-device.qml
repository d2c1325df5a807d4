import QtQuick
import ".."

// The migration code entry of an old device (its digit cells and buttons come with the
// migration pages). Catches the pointer over its whole area, so that the layout beneath
// stays untouched.
Rectangle {
    color: Theme.defaultColor

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
    }
}
