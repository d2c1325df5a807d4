import QtQuick
import QtQuick.Controls
import ".."
import "../components"

// The filled text button of a page's or dialog's main action. It has no hover look and keeps
// the control's own pointer.
Button {
    id: button

    font.bold: true
    font.pixelSize: 16
    palette.buttonText: Theme.white

    background: RoundRectangle {
        color: button.enabled ? Theme.iconColor : Theme.grey
        opacity: button.enabled && button.pressed ? 0.8 : 1
    }

    MouseArea {
        anchors.fill: parent
        enabled: false
        cursorShape: Qt.PointingHandCursor
    }
}
