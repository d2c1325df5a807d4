import QtQuick
import ".."
import "../components"

// On the old device: takes the six-digit migration code that the new device shows and starts
// the export with it. The page lies over the main page, which must see none of its input.
Rectangle {
    id: page

    // The digits typed so far, without the blanks of the field's mask.
    readonly property string migrationId: migrationIdField.text.replace(/\s/g, "")

    objectName: "migrateFromPage"
    color: Theme.defaultColor

    component PageButton: StandardButton {
        backgroundColor: "white"
        font.pixelSize: 36
        height: implicitHeight + 18
        width: implicitWidth + 36
    }

    // Declared first, beneath the controls: takes every press and hover on the page.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
    }

    Column {
        anchors.centerIn: parent
        spacing: 36

        CopyableText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Enter migration code")
            font.pixelSize: 72
            color: Theme.white
        }

        CopyableText {
            objectName: "exportError"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("The transfer could not start: no new device waits for this code.")
            font.pixelSize: 22
            color: Theme.activeColor
            visible: Manager.migrationExportFailed ?? false
        }

        DigitInput {
            id: migrationIdField
            objectName: "migrationIdField"
            anchors.horizontalCenter: parent.horizontalCenter
            digits: 6
            focus: true
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 36

            // The code itself is never logged: it admits the new device to the account.
            PageButton {
                objectName: "exportButton"
                text: qsTr("Export")
                enabled: /^[0-9]{6}$/.test(page.migrationId)
                onClicked: Manager.startMigrationExport(page.migrationId)
            }

            PageButton {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                onClicked: Manager.unstackAppState()
            }
        }
    }
}
