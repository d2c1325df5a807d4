import QtQuick
import Tavimo
import ".."

// One file of a message: its picture, once downloaded and decodable, fitted into 400 × 200 (a
// click opens the file, the badge saves a copy), else a 400 × 50 row with its type icon, name and
// size (a click saves a copy). Downloaded audio plays over the row. The name is the sender's:
// it shows as plain text, elided in the middle so that the extension stays visible.
Item {
    id: attachmentRoot

    property var attachmentModel

    // Asks where to put a decrypted copy; the dialog hands over the path, or undefined when cancelled.
    function saveAttachment() {
        Manager.dialogManager.openDialog(DialogManager.SaveFile, qsTr("Save attachment"), "download-attachment",
                                         path => {
                                             if (path !== undefined)
                                                 Manager.roomService.downloadAttachment(path, attachmentModel)
                                         }, attachmentModel.attachmentName)
    }

    readonly property string nameAndSize: (attachmentModel?.name ?? "") + " ("
                                          + QMLHelpers.formatSi(attachmentModel?.size ?? 0) + ")"

    implicitWidth: preview.visible ? preview.sourceSize.width * preview.scaleFactor : 400
    implicitHeight: preview.visible ? preview.sourceSize.height * preview.scaleFactor : 50
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        id: fileRow
        objectName: "attachmentFileRow"
        anchors.fill: parent
        color: Theme.defaultColor60
        radius: 5
        visible: !preview.visible

        Image {
            id: typeIcon
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.margins: 1
            width: height
            sourceSize.width: width
            sourceSize.height: height
            source: attachmentRoot.attachmentModel?.fileIconPath ?? ""
        }

        Text {
            id: rowText
            objectName: "attachmentRowText"
            anchors.left: typeIcon.right
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: Theme.largeTextSize
            color: "black"
            textFormat: Text.PlainText
            elide: Text.ElideNone
            text: rowMetrics.elidedText

            TextMetrics {
                id: rowMetrics
                font: rowText.font
                elide: Qt.ElideMiddle
                elideWidth: rowText.width
                text: attachmentRoot.nameAndSize
            }
        }

        MouseArea {
            objectName: "attachmentRowArea"
            anchors.fill: parent
            enabled: fileRow.visible
            cursorShape: Qt.PointingHandCursor
            onClicked: attachmentRoot.saveAttachment()
        }
    }

    AnimatedImage {
        id: preview
        objectName: "attachmentPreview"

        // Fits the picture into 400 × 200, enlarging smaller ones; finite while nothing is loaded.
        readonly property real scaleFactor: Math.min(400 / Math.max(sourceSize.width, 1),
                                                     200 / Math.max(sourceSize.height, 1))

        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        autoTransform: true
        asynchronous: true
        // Nothing is fetched before the download has ended.
        source: attachmentRoot.attachmentModel?.isDownloaded ? attachmentRoot.attachmentModel.previewPath : ""
        visible: (attachmentRoot.attachmentModel?.isDownloaded ?? false) && status === Image.Ready
        paused: !attachmentRoot.Window.active

        MouseArea {
            id: previewArea
            objectName: "attachmentPreviewArea"
            anchors.fill: parent
            enabled: preview.visible
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: Manager.roomService.viewAttachment(attachmentRoot.attachmentModel)
        }

        ElidingLabel {
            objectName: "attachmentPreviewLabel"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            backgroundColor: Theme.black
            textColor: Theme.white
            text: attachmentRoot.nameAndSize
            visible: previewArea.containsMouse
        }

        Rectangle {
            objectName: "attachmentDownloadBadge"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 4
            width: 24
            height: 24
            radius: width * 0.5
            color: Theme.white
            visible: previewArea.containsMouse

            Image {
                anchors.centerIn: parent
                source: "../../images/download.svg"
                sourceSize.width: 16
                sourceSize.height: 16
                asynchronous: true
            }

            MouseArea {
                objectName: "attachmentDownloadBadgeArea"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: attachmentRoot.saveAttachment()
            }
        }
    }

    Loader {
        objectName: "attachmentAudioLoader"
        anchors.fill: fileRow
        active: (attachmentRoot.attachmentModel?.isDownloaded ?? false) && (attachmentRoot.attachmentModel?.isAudio ?? false)
        sourceComponent: Component {
            AttachmentAudioPlayer {
                objectName: "attachmentAudioPlayer"
                path: attachmentRoot.attachmentModel.internalPath
                iconColor: attachmentRoot.attachmentModel.isSenderMe ? Theme.white : Theme.defaultColor
            }
        }
    }
}
