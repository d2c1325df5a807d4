import QtQuick
import ".."
import "../components"

// The page shown while the server system cannot be reached, or the device was revoked.
Rectangle {
    color: Theme.defaultColor

    Text {
        id: offlineText
        anchors.centerIn: parent
        text: qsTr("A connection to the server system could not be established.\nPlease verify that the internet connection is working or try again later.")
        font.pixelSize: Theme.textSize24
        color: Theme.white
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideNone
    }

    DeleteAccountButton {
        id: deleteAccountButton
        anchors.top: offlineText.bottom
        anchors.topMargin: 120
        anchors.horizontalCenter: offlineText.horizontalCenter
    }
}
