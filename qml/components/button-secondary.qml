import QtQuick
import QtQuick.Controls
import ".."
import "../components"

// The lightly filled text button of secondary actions.
Button {
    id: button

    property bool highlight: hovered

    // The hover look follows the mouse on every platform, not only where Qt enables hovering.
    hoverEnabled: true
    font.bold: true
    font.pixelSize: 16
    palette.buttonText: !enabled ? Theme.grey : Theme.invertIcons ? Theme.white : Theme.activeColor

    background: RoundRectangle {
        color: !button.enabled ? Theme.greyLight : Theme.invertIcons ? Theme.defaultColor : Theme.activeColorLight
        opacity: !button.enabled ? 1 : button.pressed ? 0.4 : button.highlight ? 0.8 : 1

        Behavior on opacity {
            NumberAnimation {
                duration: 100
            }
        }
    }

    // Sets the pointer only; presses go through to the button.
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: mouse => mouse.accepted = false
    }
}
