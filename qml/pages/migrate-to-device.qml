import QtQuick
import ".."
import "../components"

// On the new device: asks whether to move the chat history of an old device here; once the
// engine has given the import its session id, shows the id that the user enters there.
Rectangle {
    id: page

    // Undefined until the import has a session id (also while there is no service).
    readonly property var sessionId: Manager.provisioningService?.sessionId

    objectName: "migrateToPage"
    color: Theme.defaultColor

    component PageButton: StandardButton {
        backgroundColor: "white"
        font.pixelSize: 36
        height: implicitHeight + 18
        width: implicitWidth + 36
    }

    Column {
        objectName: "migrationQuestion"
        anchors.centerIn: parent
        spacing: 36
        visible: page.sessionId === undefined

        CopyableText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Migrate chat history from old device?")
            font.pixelSize: 36
            color: Theme.white
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 36

            PageButton {
                objectName: "importButton"
                text: qsTr("Import")
                onClicked: Manager.provisioningService.startMigration()
            }

            PageButton {
                objectName: "skipButton"
                text: qsTr("Skip")
                onClicked: Manager.provisioningService.skipMigration()
            }
        }
    }

    Column {
        objectName: "migrationSessionId"
        anchors.centerIn: parent
        spacing: 36
        visible: page.sessionId !== undefined

        CopyableText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Enter ID on old device")
            font.pixelSize: 72
            color: Theme.white
        }

        CopyableText {
            objectName: "sessionIdText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.sessionId ?? ""
            font.pixelSize: 72
            color: Theme.white
        }
    }
}
