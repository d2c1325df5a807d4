import QtQuick
import QtQuick.Controls
import ".."
import "../components"

// The white text button with a coloured outline. It has no hover look.
Button {
    id: button

    font.bold: true
    font.pixelSize: 16
    palette.buttonText: Theme.activeColorOutline

    background: RoundRectangle {
        border.width: 1
        border.color: Theme.activeColorOutline
        opacity: button.pressed ? 0.8 : 1
    }

    // Sets the pointer only; presses go through to the button.
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: mouse => mouse.accepted = false
    }
}
