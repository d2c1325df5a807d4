import QtCore
import QtQuick
import QtQuick.Dialogs
import Tavimo

// Saves an attachment through Qt Quick's own file dialog: it proposes the folder used last time
// (kept in the settings store the page hands over, the main window's) or the download folder,
// with the attachment's file name. Draws nothing; a page places one and calls showFileDialog.
Item {
    id: downloadFileDialog

    // The store of the remembered folder (its downloadAttachmentLocation, a folder URL's text).
    property var settingsStore: null

    // Returns the dialog, which stays a child of this item.
    function showFileDialog(selectedAttachment) {
        return fileDialogComponent.createObject(downloadFileDialog, {attachment: selectedAttachment})
    }

    Component {
        id: fileDialogComponent

        FileDialog {
            id: fileDialog

            required property var attachment

            function storeDownloadAttachmentLocation() {
                if (downloadFileDialog.settingsStore)
                    downloadFileDialog.settingsStore.downloadAttachmentLocation = currentFolder.toString()
            }

            title: qsTr("Please choose a file")
            fileMode: FileDialog.SaveFile

            // Both the folder and the file are set: platforms differ in which one a save
            // dialog starts from.
            Component.onCompleted: {
                const name = attachment.name.trim() === "" ? attachment.attachmentName : attachment.name
                const remembered = downloadFileDialog.settingsStore?.downloadAttachmentLocation ?? ""
                const folder = remembered !== "" && QMLHelpers.directoryExists(remembered)
                        ? remembered : StandardPaths.writableLocation(StandardPaths.DownloadLocation).toString()
                currentFolder = folder
                selectedFile = folder + "/" + name
                open()
            }
            // Read a turn later, once the change has taken effect everywhere.
            onCurrentFolderChanged: Qt.callLater(storeDownloadAttachmentLocation) // qmllint disable
            onAccepted: Manager.roomService.downloadAttachment(
                            decodeURIComponent(selectedFile.toString().replace(/^file:\/\//, "")), attachment)
        }
    }
}
