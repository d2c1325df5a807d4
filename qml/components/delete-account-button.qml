import QtQuick
import QtQuick.Controls

// The large button that starts the deletion of the account from the loading and offline
// pages. It stays hidden until F4 is pressed in its window; nothing hides it again.
RoundButton {
    id: button

    text: qsTr("Delete account")
    width: 400
    height: 150
    radius: 15
    font.pixelSize: 0.3 * height
    visible: false

    // The program asks the user to confirm and acts on the answer itself.
    onClicked: Manager.askUserDeleteAccount()

    Action {
        shortcut: "F4"
        onTriggered: button.visible = true
    }
}
