import QtQuick
import ".."
import "../components"

// The page shown while the server system is in maintenance.
Rectangle {
    color: Theme.defaultColor

    CopyableText {
        anchors.centerIn: parent
        text: qsTr("Please wait while the system is in maintenance-mode")
        font.pixelSize: Theme.textSize24
        color: Theme.white
    }
}
