import QtQuick
import QtTest
import Tavimo
import "qrc:/qml"
import "qrc:/qml/components"

// One file of a message over a stand-in attachment: the row until a picture has loaded, the
// picture fitted into 400 × 200, what a click opens or saves, and the sender's name as text.
// The stand-in's dialogs are answered by the case; its room service records saves and openings.
Item {
    id: frame
    width: 500
    height: 300

    Component {
        id: attachmentOf
        QtObject {
            property string name: "report.pdf"
            property string attachmentName: "report.pdf"
            property int size: 1500
            property string fileIconPath: "qrc:/images/document-text-blue.svg"
            property bool isDownloaded: false
            property string previewPath: ""
            property bool isAudio: false
            property string internalPath: "com-sdk-attachment:a1"
            property bool isSenderMe: false
        }
    }

    Component {
        id: tileOf
        Attachment {}
    }

    Component {
        id: audioFrames
        Column {
            readonly property alias first: firstAudio
            readonly property alias second: secondAudio
            x: 10
            y: 10
            spacing: 10

            Attachment {
                id: firstAudio
            }
            Attachment {
                id: secondAudio
            }
        }
    }

    TestCase {
        name: "AttachmentTile"
        when: windowShown

        function init() {
            Manager.reset()
        }

        function sample(name) {
            return String(Qt.resolvedUrl("../../data/images/" + name))
        }

        function tile(properties) {
            const attachment = createTemporaryObject(attachmentOf, frame, properties)
            return createTemporaryObject(tileOf, frame, {attachmentModel: attachment})
        }

        function part(item, name) {
            return findChild(item, name)
        }

        function test_aFileNotDownloadedShowsItsRow_data() {
            return [
                {tag: "name and size", name: "report.pdf", size: 1500, text: "report.pdf (1.50K)"},
                {tag: "no bytes yet", name: "report.pdf", size: 0, text: "report.pdf (0)"},
                {tag: "no name", name: "", size: 1500, text: " (1.50K)"}
            ]
        }

        function test_aFileNotDownloadedShowsItsRow(data) {
            const item = tile({name: data.name, size: data.size, attachmentName: "a1.pdf",
                               previewPath: sample("portrait-400x600.png")})
            verify(part(item, "attachmentFileRow").visible)
            verify(!part(item, "attachmentPreview").visible)
            compare(part(item, "attachmentPreview").source, "")
            compare(item.width, 400)
            compare(item.height, 50)
            compare(part(item, "attachmentRowText").text, data.text)
        }

        // The dialog proposes the safe name; a cancel saves nothing.
        function test_theRowSavesWhereTheUserChooses_data() {
            return [
                {tag: "chosen", answer: "/tmp/saved/report.pdf", saved: ["/tmp/saved/report.pdf"]},
                {tag: "cancelled", answer: undefined, saved: []}
            ]
        }

        function test_theRowSavesWhereTheUserChooses(data) {
            const item = tile({name: "", attachmentName: "a1.pdf"})
            mouseClick(part(item, "attachmentFileRow"))
            compare(Manager.dialogs.length, 1)
            compare(Manager.dialogs[0], {type: DialogManager.SaveFile, title: "Save attachment",
                        context: "download-attachment", filename: "a1.pdf"})
            Manager.answerDialog(data.answer)
            compare(Manager.downloads.map(download => download.path), data.saved)
            if (data.saved.length > 0)
                compare(Manager.downloads[0].attachment, item.attachmentModel)
        }

        function test_aPictureIsFittedInto400By200_data() {
            return [
                {tag: "portrait picture", file: "portrait-400x600.png", width: 400 * 200 / 600, height: 200},
                {tag: "first page of a PDF", file: "page-595x842.png", width: 595 * 200 / 842, height: 200},
                {tag: "small animated picture", file: "animated-200x100.gif", width: 400, height: 200}
            ]
        }

        function test_aPictureIsFittedInto400By200(data) {
            const item = tile({isDownloaded: true, previewPath: sample(data.file)})
            const preview = part(item, "attachmentPreview")
            tryVerify(() => preview.visible, 10000, "the preview of " + data.file + " shows")
            verify(!part(item, "attachmentFileRow").visible)
            fuzzyCompare(item.width, data.width, 0.01)
            fuzzyCompare(item.height, data.height, 0.01)
        }

        function test_theFinishedDownloadTurnsTheRowIntoThePicture() {
            const item = tile({previewPath: sample("portrait-400x600.png")})
            verify(part(item, "attachmentFileRow").visible)
            item.attachmentModel.isDownloaded = true
            tryVerify(() => part(item, "attachmentPreview").visible, 10000, "the preview shows")
            fuzzyCompare(item.width, 133.33, 0.01)
        }

        // Audio, video and other documents do not decode as a picture.
        function test_contentThatIsNoPictureStaysARow() {
            const item = tile({isDownloaded: true, previewPath: Qt.resolvedUrl("../../data/audio/tone-10s.wav")})
            const preview = part(item, "attachmentPreview")
            tryCompare(preview, "status", Image.Error, 10000)
            verify(part(item, "attachmentFileRow").visible)
            compare(item.height, 50)
        }

        function test_thePictureOpensAndItsBadgeSaves() {
            const item = tile({isDownloaded: true, previewPath: sample("portrait-400x600.png")})
            tryVerify(() => part(item, "attachmentPreview").visible, 10000, "the preview shows")
            verify(!part(item, "attachmentDownloadBadge").visible)
            mouseMove(item, 20, 20)
            tryVerify(() => part(item, "attachmentDownloadBadge").visible, 5000, "the badge shows on hover")
            verify(part(item, "attachmentPreviewLabel").visible)
            compare(part(item, "attachmentPreviewLabel").text, "report.pdf (1.50K)")
            mouseClick(item, 20, 20)
            compare(Manager.viewed, [item.attachmentModel])
            compare(Manager.dialogs.length, 0)
            mouseClick(part(item, "attachmentDownloadBadge"))
            compare(Manager.dialogs.length, 1)
            compare(Manager.viewed.length, 1)
        }

        function test_aLongNameKeepsItsExtension() {
            const item = tile({name: "a very long name of a quarterly report that does not fit in a row.pdf"})
            const text = part(item, "attachmentRowText").text
            verify(text.includes("…"), text)
            verify(text.endsWith("row.pdf (1.50K)"), text)
            verify(text.startsWith("a very"), text)
        }

        // The sender chose the name: mark-up in it stays text.
        function test_theNameIsText() {
            const item = tile({name: "<img src=x><b>x</b>&amp;.pdf"})
            const row = part(item, "attachmentRowText")
            compare(row.textFormat, Text.PlainText)
            compare(row.text, "<img src=x><b>x</b>&amp;.pdf (1.50K)")
        }

        function test_pictures() {
            const row = tile({name: "quarterly-report.pdf", size: 123456})
            row.x = 10
            row.y = 10
            let difference = Pictures.compare(row, "attachment-row")
            verify(difference === "", difference)
            const picture = tile({isDownloaded: true, previewPath: sample("animated-200x100.gif")})
            tryVerify(() => part(picture, "attachmentPreview").visible, 10000, "the preview shows")
            part(picture, "attachmentPreview").playing = false
            part(picture, "attachmentPreview").currentFrame = 0
            difference = Pictures.compare(picture, "attachment-preview")
            verify(difference === "", difference)
        }

        // A downloaded sound: the play button over the type icon with the name beside it, and
        // part-way the panel with its track over the name.
        function test_audioPicture() {
            const frames = createTemporaryObject(audioFrames, frame)
            const tiles = [frames.first, frames.second]
            for (const audio of tiles) {
                audio.attachmentModel = createTemporaryObject(attachmentOf, frame, {
                    name: "voice-note.wav", size: 441044, isDownloaded: true, isAudio: true,
                    fileIconPath: "qrc:/images/document-audio-blue.svg",
                    internalPath: Qt.resolvedUrl("../../data/audio/tone-10s.wav") })
                tryVerify(() => part(audio, "audioMediaPlayer")?.duration === 10000, 20000, "the tone is loaded")
            }
            part(frames.second, "audioMediaPlayer").position = 2500
            tryVerify(() => part(frames.second, "audioProgressPanel").visible, 10000, "the panel shows part-way")
            verify(part(frames.first, "attachmentRowText").visible)
            const difference = Pictures.compare(frames, "attachment-audio-player")
            verify(difference === "", difference)
        }
    }
}
