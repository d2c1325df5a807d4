import QtCore
import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// Saving an attachment through Qt Quick's file dialog: the proposed folder and name, the folder
// remembered for next time, and what accepting and cancelling hand to the stand-in's room service.
Item {
    id: frame
    width: 800
    height: 600

    QtObject {
        id: store
        property string downloadAttachmentLocation: ""
    }

    Component {
        id: attachmentOf
        QtObject {
            property string name: "report.pdf"
            property string attachmentName: "a1.pdf"
        }
    }

    Component {
        id: saverOf
        DownloadFileDialog {
            settingsStore: store
        }
    }

    TestCase {
        name: "DownloadFileDialog"
        when: windowShown

        readonly property string downloads: String(StandardPaths.writableLocation(StandardPaths.DownloadLocation))
        readonly property string elsewhere: String(StandardPaths.writableLocation(StandardPaths.TempLocation))

        function init() {
            Manager.reset()
            store.downloadAttachmentLocation = ""
        }

        function test_theProposedFolderAndName_data() {
            return [
                {tag: "first use", name: "report.pdf", remembered: "", folder: "downloads", file: "report.pdf"},
                {tag: "no name", name: "", remembered: "", folder: "downloads", file: "a1.pdf"},
                {tag: "blank name", name: "  ", remembered: "", folder: "downloads", file: "a1.pdf"},
                {tag: "remembered folder", name: "report.pdf", remembered: "elsewhere", folder: "elsewhere",
                    file: "report.pdf"},
                {tag: "remembered folder gone", name: "report.pdf", remembered: "gone", folder: "downloads",
                    file: "report.pdf"},
                {tag: "remembered text no folder URL", name: "report.pdf", remembered: "/tmp", folder: "downloads",
                    file: "report.pdf"}
            ]
        }

        function test_theProposedFolderAndName(data) {
            const folders = {downloads: downloads, elsewhere: elsewhere, gone: elsewhere + "/no-such-folder", "": ""}
            const remembered = folders[data.remembered] ?? data.remembered
            const saver = createTemporaryObject(saverOf, frame)
            store.downloadAttachmentLocation = remembered
            const dialog = saver.showFileDialog(createTemporaryObject(attachmentOf, frame, {name: data.name}))
            verify(dialog, "a dialog was made")
            compare(dialog.currentFolder.toString(), folders[data.folder])
            compare(dialog.selectedFile.toString(), folders[data.folder] + "/" + data.file)
            dialog.reject()
        }

        function test_acceptingSavesAndCancellingDoesNot_data() {
            return [
                {tag: "accepted", accept: true, saved: 1},
                {tag: "cancelled", accept: false, saved: 0}
            ]
        }

        function test_acceptingSavesAndCancellingDoesNot(data) {
            const saver = createTemporaryObject(saverOf, frame)
            const attachment = createTemporaryObject(attachmentOf, frame)
            const dialog = saver.showFileDialog(attachment)
            if (data.accept)
                dialog.accept()
            else
                dialog.reject()
            compare(Manager.downloads.length, data.saved)
            if (data.saved > 0) {
                compare(Manager.downloads[0].path, decodeURIComponent(downloads.replace(/^file:\/\//, "")) + "/report.pdf")
                compare(Manager.downloads[0].attachment, attachment)
            }
        }

        // Also a cancelled dialog leaves its folder for the next one.
        function test_theFolderIsRememberedForTheNextDialog() {
            const saver = createTemporaryObject(saverOf, frame)
            const first = saver.showFileDialog(createTemporaryObject(attachmentOf, frame))
            first.currentFolder = elsewhere
            tryCompare(store, "downloadAttachmentLocation", elsewhere)
            first.reject()
            const next = createTemporaryObject(saverOf, frame)
            compare(next.showFileDialog(createTemporaryObject(attachmentOf, frame)).currentFolder.toString(), elsewhere)
        }

        function test_twoCallsMakeTwoDialogs() {
            const saver = createTemporaryObject(saverOf, frame)
            const dialogs = [saver.showFileDialog(createTemporaryObject(attachmentOf, frame, {name: "one.pdf"})),
                             saver.showFileDialog(createTemporaryObject(attachmentOf, frame, {name: "two.pdf"}))]
            verify(dialogs[0] !== dialogs[1])
            verify(dialogs[0].selectedFile.toString().endsWith("/one.pdf"))
            verify(dialogs[1].selectedFile.toString().endsWith("/two.pdf"))
            dialogs.forEach(dialog => dialog.reject())
        }
    }
}
