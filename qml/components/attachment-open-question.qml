import QtQuick
import QtQuick.Controls
import ".."

// Asks before a received file that could run as a program (a script, a launcher, an executable)
// is opened: the room service holds such a copy back until the user says yes here. The file's
// name is the sender's choice and shows as plain text. One question at a time; a new one
// replaces the one on show, whose file then stays closed.
Dialog {
    id: question

    property string path: ""
    readonly property string fileName: path.substring(path.lastIndexOf("/") + 1)

    modal: true
    anchors.centerIn: Overlay.overlay
    width: 420
    title: qsTr("Open file?")
    closePolicy: Popup.CloseOnEscape

    // The room service that asked, as it was when connected: it may be gone at destruction.
    property var askingService: null

    function ask(path) {
        question.path = path
        question.open()
    }

    onAccepted: Manager.roomService.openConfirmedAttachment(path)

    // Connected in code: a Connections handler finds no signal whose name starts in capitals.
    Component.onCompleted: {
        askingService = Manager.roomService
        askingService.AttachmentOpenConfirmation.connect(ask)
    }
    Component.onDestruction: askingService?.AttachmentOpenConfirmation.disconnect(ask)

    contentItem: Column {
        spacing: 8

        Text {
            objectName: "attachmentOpenQuestionName"
            width: parent.width
            textFormat: Text.PlainText
            text: question.fileName
            font.bold: true
        }

        Text {
            width: parent.width
            wrapMode: Text.Wrap
            elide: Text.ElideNone
            text: qsTr("This file can run as a program on this computer. Open it only if you trust its sender.")
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "attachmentOpenQuestionOpen"
            text: qsTr("Open")
            onClicked: question.accept()
        }

        Button {
            objectName: "attachmentOpenQuestionCancel"
            text: qsTr("Cancel")
            onClicked: question.reject()
        }
    }
}
