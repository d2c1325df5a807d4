import QtQuick
import QtQuick.Controls
import Tavimo
import ".."
import "../components"

// The page of a device that is not enrolled: the user pastes the invitation and starts the
// enrolment. After a failure the page comes back afresh with the error line. An invitation
// that an activation link brought is filled in; the enrolment still waits for "Start".
Rectangle {
    id: page

    function submit() {
        Manager.provision(provisionInput.text)
    }

    color: Theme.defaultColor

    Column {
        id: column
        anchors.right: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width / 2
        spacing: 50

        CopyableText {
            anchors.horizontalCenter: parent.horizontalCenter
            width: column.width - 240
            text: qsTr("You are missing an invite")
            font.pixelSize: 36
            font.bold: true
            color: Theme.white
            wrapMode: TextEdit.WordWrap
        }

        CopyableText {
            anchors.horizontalCenter: parent.horizontalCenter
            width: column.width - 240
            text: qsTr("Contact your administrator to get the opportunity to contact your colleagues")
            font.pixelSize: 22
            color: Theme.white
            wrapMode: TextEdit.WordWrap
        }

        Row {
            id: linkItem
            anchors.horizontalCenter: parent.horizontalCenter
            width: column.width - 240
            spacing: 4

            Rectangle {
                width: linkItem.width - 60
                height: 40
                border.width: 4
                border.color: Theme.white

                TextInput {
                    id: provisionInput
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 4
                    clip: true
                    font.pixelSize: 22
                    color: Theme.defaultColor
                    text: Manager.invitationUrl ?? ""
                    onAccepted: page.submit()

                    // The I-beam over the text; the press itself goes to the input.
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.IBeamCursor
                        onPressed: mouse => mouse.accepted = false
                    }
                }
            }

            Rectangle {
                id: provisionButton
                width: 60
                height: 40

                Text {
                    anchors.centerIn: parent
                    text: qsTr("Start")
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.submit()
                }
            }
        }

        Text {
            id: errorLine
            anchors.horizontalCenter: linkItem.horizontalCenter
            text: qsTr("An error occured during provisioning")
            font.pixelSize: 22
            color: Theme.activeColor
            visible: Manager.appState === AppState.FAILED_PROVISIONING
        }
    }

    Item {
        anchors.left: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width / 2
        height: picture.height

        Image {
            id: picture
            source: "../../images/missing-invite.svg"
            sourceSize.width: parent.width - 100
            cache: false
        }
    }

    RoundButton {
        id: showLogsButton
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
