import QtQuick
import Tavimo
import ".."

// The invitation page's frame: on the left half the title, the explanation, the invitation's
// input with its "Start" control and the error line of a failed enrolment; on the right half
// the page's picture, declared as the layout's children. Each edition's page supplies its
// own picture.
Rectangle {
    id: page

    default property alias picture: pictureArea.data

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
                    // An invitation that an activation link brought; it still waits for "Start".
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
                    color: Theme.defaultColor
                    font.pixelSize: Theme.textSize16
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.submit()
                }
            }
        }

        Text {
            anchors.horizontalCenter: linkItem.horizontalCenter
            text: qsTr("An error occured during provisioning")
            font.pixelSize: 22
            color: Theme.errorTextColor
            visible: Manager.appState === AppState.FAILED_PROVISIONING
        }

        CopyableText {
            objectName: "startError"
            anchors.horizontalCenter: linkItem.horizontalCenter
            width: linkItem.width
            text: Manager.startError ?? ""
            font.pixelSize: 22
            color: Theme.activeColor
            wrapMode: TextEdit.WordWrap
            visible: text !== ""
        }
    }

    Item {
        id: pictureArea
        anchors.left: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width / 2
        height: childrenRect.height
    }
}
