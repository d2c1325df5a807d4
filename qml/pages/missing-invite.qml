import QtQuick
import QtQuick.Controls
import Tavimo
import "../components"

// The page of a device that is not enrolled: the user pastes the invitation and starts the
// enrolment. After a failure the page comes back afresh with the error line. F4 reveals the
// way to the log folder.
InvitationLayout {
    id: page

    Image {
        source: "../../images/missing-invite.svg"
        sourceSize.width: parent.width - 100
    }

    RoundButton {
        id: showLogsButton
        parent: page
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 120
        width: 300
        height: 100
        radius: 15
        text: qsTr("Open log directory")
        font.pixelSize: 0.3 * height
        visible: false
        onClicked: Manager.openLogDirectory()
    }

    Action {
        shortcut: "F4"
        onTriggered: showLogsButton.visible = true
    }
}
