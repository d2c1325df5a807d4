import QtQuick
import QtQuick.Controls
import ".."
import "../components"

// The user's panel: a fixed availability list and the settings entry. No page places it yet,
// so its entries only log what was picked.
Item {
    id: dropdown

    anchors.fill: parent
    anchors.margins: 14
    layer.enabled: true

    ListModel {
        id: statusList
    }

    Component.onCompleted: {
        for (const status of ["Online", "Away", "Busy", "Offline"])
            statusList.append({ status: status, selected: status === "Online" })
    }

    Text {
        id: headline
        text: qsTr("Status")
        font.pixelSize: 14
    }

    Column {
        id: statusColumn
        objectName: "statusColumn"
        anchors.top: headline.bottom
        anchors.topMargin: 8
        spacing: 4

        Repeater {
            model: statusList

            UserStatusItem {
                required property string status
                required property bool selected
                objectName: "status_" + status
                onClick: console.debug("handle click on " + status)
            }
        }
    }

    MenuSeparator {
        objectName: "separator"
        anchors.top: statusColumn.bottom
        width: dropdown.width
        padding: 0
        topPadding: 0
        bottomPadding: 0
        contentItem: Rectangle {
            implicitHeight: 1
            color: Theme.greyLight
        }
    }

    Item {
        objectName: "settingsEntry"
        anchors.top: statusColumn.bottom
        anchors.topMargin: 10
        width: dropdown.width
        height: 28

        RoundRectangle {
            anchors.fill: parent
            color: Theme.greyLight
            opacity: 0.6
            visible: settingsArea.containsMouse
        }

        Image {
            id: settingsImage
            anchors.verticalCenter: parent.verticalCenter
            source: "../../images/settings.svg"
            sourceSize.width: 16
        }

        Text {
            anchors.left: settingsImage.right
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 14
            text: qsTr("Settings")
        }

        MouseArea {
            id: settingsArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: console.debug("handle click on settings")
        }
    }
}
