import QtQuick
import QtQuick.Controls
import Tavimo
import ".."
import "../components"

// Who of the room has read one sent message and who has not, as a side panel of the chat
// page: readers under "READ BY(n)", the others under "NOT READ BY(n)". A click on a member
// opens the member's page and asks to close the panel.
Item {
    id: readByInfoRoot

    property string messageId: ""
    property bool leftSideClose: Qt.platform.os === "osx"

    signal close()

    width: parent ? parent.width : 0

    // Taken once: a later id is not followed, the read states are, through the model.
    Component.onCompleted: {
        const message = messageId === "" ? null : Manager.roomService.getMessage(messageId)
        if (message)
            readByListview.model = message.readBy
    }

    RoundRectangle {
        id: closeButton
        objectName: "closeButton"
        y: 15
        x: readByInfoRoot.leftSideClose ? 20 : readByInfoRoot.width - width - 20
        width: 36
        height: 36
        color: Theme.defaultColor

        Image {
            anchors.centerIn: parent
            sourceSize.width: 24
            source: "../../images/close.svg"
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: readByInfoRoot.close()
        }
    }

    CopyableText {
        objectName: "readByTitle"
        x: readByInfoRoot.leftSideClose ? closeButton.x + closeButton.width + 16 : 16
        anchors.verticalCenter: closeButton.verticalCenter
        text: qsTr("MESSAGE READ BY")
        font.pixelSize: Theme.textSize16
        font.bold: true
    }

    Rectangle {
        id: divider
        objectName: "divider"
        anchors.top: closeButton.bottom
        anchors.topMargin: 15
        width: parent.width
        height: 1
        color: Theme.greyLight
    }

    ListView {
        id: readByListview
        objectName: "readByListview"
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        clip: true
        spacing: 24
        section.property: "hasRead"
        section.labelPositioning: ViewSection.InlineLabels | ViewSection.NextLabelAtEnd
        section.delegate: Rectangle {
            required property string section

            width: ListView.view.width
            height: 42
            color: "white"

            CopyableText {
                objectName: "notReadByHeader"
                font.bold: true
                text: parent.section === "read"
                      ? qsTr("READ BY(%1)").arg(readByListview.model?.readByCount ?? 0)
                      : qsTr("NOT READ BY(%1)").arg(readByListview.model?.unreadByCount ?? 0)
            }
        }
        delegate: ChatInfoItem {
            required property int index
            required property var model
            readonly property string readStatus: model.hasRead

            objectName: "readBy_" + index
            width: ListView.view.width
            contact: model.contact
            onCloseFromInfoItem: readByInfoRoot.close()
        }

        ScrollBar.vertical: ScrollBar {
            parent: readByInfoRoot
            anchors.left: readByListview.right
            anchors.top: readByListview.top
            anchors.bottom: readByListview.bottom
        }
    }
}
