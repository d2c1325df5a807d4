import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// The tiles of one message in columns over stand-in attachments: the number of columns by the
// width, pictures before files, and the fades with their "view all" click once the tiles are
// higher than the gallery.
Item {
    id: frame
    width: 960
    height: 700

    Component {
        id: attachmentOf
        QtObject {
            property string name: "file.pdf"
            property string attachmentName: name
            property int size: 1500
            property string fileIconPath: "qrc:/images/document-generic-blue.svg"
            property bool isDownloaded: false
            property string previewPath: ""
            property bool isAudio: false
            property string internalPath: ""
            property bool isSenderMe: false
        }
    }

    Component {
        id: galleryOf
        AttachmentGallery {}
    }

    SignalSpy {
        id: viewAll
        signalName: "viewAllAttachments"
    }

    TestCase {
        name: "AttachmentGallery"
        when: windowShown

        function picture(file) {
            return createTemporaryObject(attachmentOf, frame, {
                name: file, isDownloaded: true, previewPath: Qt.resolvedUrl("../../data/images/" + file)
            })
        }

        function file(name) {
            return createTemporaryObject(attachmentOf, frame, {name: name})
        }

        function gallery(model, properties) {
            const made = createTemporaryObject(galleryOf, frame, Object.assign({model: model}, properties))
            viewAll.clear()
            viewAll.target = made
            return made
        }

        function tiles(item) {
            const layout = findChild(item, "galleryLayout")
            return Array.from(layout.children).filter(child => child.attachmentModel !== undefined)
        }

        function settled(item, count, pictures) {
            tryVerify(() => tiles(item).length === count, 10000, count + " tiles")
            tryVerify(() => tiles(item).filter(tile => findChild(tile, "attachmentPreview").visible).length === pictures,
                      10000, pictures + " pictures loaded")
        }

        function test_columnsByWidth_data() {
            return [
                {tag: "440", maxWidth: 440, columns: 1},
                {tag: "599", maxWidth: 599, columns: 1},
                {tag: "600", maxWidth: 600, columns: 2},
                {tag: "900", maxWidth: 900, columns: 3},
                {tag: "unset", maxWidth: -1, columns: 1}
            ]
        }

        function test_columnsByWidth(data) {
            const item = gallery([file("a.pdf")], {maxWidth: data.maxWidth})
            compare(findChild(item, "galleryLayout").columns, data.columns)
        }

        function test_anEmptyModelTakesNoRoom() {
            const item = gallery([], {maxWidth: 440})
            compare(item.implicitWidth, 0)
            compare(item.implicitHeight, 0)
        }

        // The file comes first in the message, the picture before it in the gallery.
        function test_filesFollowThePictures() {
            const document = file("notes.pdf")
            const wide = picture("animated-200x100.gif")
            const item = gallery([document, wide], {maxWidth: 440})
            item.width = Qt.binding(() => item.implicitWidth)
            item.height = Qt.binding(() => item.implicitHeight)
            settled(item, 2, 1)
            const [documentTile, pictureTile] = tiles(item)
            tryCompare(pictureTile, "y", 0, 10000)
            tryVerify(() => documentTile.y > pictureTile.y + pictureTile.height - 1, 10000, "the file is below")
            compare(documentTile.height, 50)
            compare(documentTile.width, 440)
        }

        function test_higherTilesScrollBehindFadesThatAskForAll_data() {
            return [
                {tag: "in a bubble", enabled: true, clicks: 1},
                {tag: "in the popup", enabled: false, clicks: 0}
            ]
        }

        function test_higherTilesScrollBehindFadesThatAskForAll(data) {
            const model = []
            for (let i = 0; i < 6; ++i)
                model.push(picture("animated-200x100.gif"))
            const item = gallery(model, {maxWidth: 440, width: 440, height: 300,
                                         enableBorderMouseArea: data.enabled})
            tryVerify(() => item.implicitHeight > 300, 10000, "the tiles are higher than the gallery")
            const top = findChild(item, "galleryTopStrip")
            const bottom = findChild(item, "galleryBottomStrip")
            tryVerify(() => bottom.children[0].visible, 5000, "the bottom fade shows")
            verify(!top.children[0].visible)
            mouseClick(bottom, 200, 25)
            compare(viewAll.count, data.clicks)
            findChild(item, "galleryFlickable").contentY = 50
            tryVerify(() => top.children[0].visible && top.children[0].y === 0, 5000, "the top fade shows")
        }

        function test_picture() {
            const item = gallery([picture("portrait-400x600.png"), picture("animated-200x100.gif"), file("notes.pdf")],
                                 {maxWidth: 600})
            item.width = Qt.binding(() => item.implicitWidth)
            item.height = Qt.binding(() => Math.min(item.implicitHeight, 600))
            settled(item, 3, 2)
            for (const tile of tiles(item)) {
                const preview = findChild(tile, "attachmentPreview")
                preview.playing = false
                preview.currentFrame = 0
            }
            const difference = Pictures.compare(item, "attachment-gallery")
            verify(difference === "", difference)
        }
    }
}
