import QtQuick
import QtTest
import "qrc:/qml"
import "qrc:/qml/components"

// The player of an audio attachment over a 10 s tone from the test data: only the button until
// playback is under way, then the panel, where a click on the 320 px track seeks. Playing
// itself needs a sound device, which the test machines lack (the two programs' test plays).
Item {
    id: frame
    width: 420
    height: 70

    Component {
        id: playerOf
        AttachmentAudioPlayer {
            x: 10
            y: 10
            width: 400
            height: 50
            path: Qt.resolvedUrl("../../data/audio/tone-10s.wav")
            iconColor: Theme.defaultColor
        }
    }

    TestCase {
        name: "AttachmentAudioPlayer"
        when: windowShown

        function part(item, name) {
            return findChild(item, name)
        }

        function loaded() {
            const item = createTemporaryObject(playerOf, frame)
            tryVerify(() => item.loaded, 20000, "the tone is loaded")
            const media = part(item, "audioMediaPlayer")
            tryCompare(media, "duration", 10000, 20000)
            return item
        }

        // Moved part-way without playing (this machine has no sound device): the panel with its
        // track shows as it does paused part-way.
        function partWay(item) {
            part(item, "audioMediaPlayer").position = 2000
            tryVerify(() => part(item, "audioProgressPanel").visible, 10000, "the panel shows part-way")
        }

        function test_beforeTheFirstClickOnlyTheButtonShows() {
            const item = loaded()
            verify(part(item, "audioPlayButton").visible)
            verify(!part(item, "audioProgressPanel").visible)
            verify(!item.activePlaying)
        }

        function test_aClickOnTheTrackSeeks_data() {
            return [
                {tag: "middle", x: 160, position: 5000},
                {tag: "first pixel", x: 1, position: 31}
            ]
        }

        function test_aClickOnTheTrackSeeks(data) {
            const item = loaded()
            partWay(item)
            const track = part(item, "audioTrack")
            compare(track.width, 320)
            mouseClick(track, data.x, 10)
            compare(part(item, "audioMediaPlayer").position, data.position)
        }

        function test_theFillShowsThePlayedPartOrThePointer() {
            const item = loaded()
            partWay(item)
            const track = part(item, "audioTrack")
            const fill = part(item, "audioFill")
            mouseClick(track, 160, 10)
            mouseMove(track, 80, 10)
            tryCompare(fill, "width", 80)
            mouseMove(frame, 5, 5)
            tryCompare(fill, "width", 160)
        }

        function test_clicksBesideTheTrackDoNothing() {
            const item = loaded()
            partWay(item)
            const media = part(item, "audioMediaPlayer")
            const position = media.position
            mouseClick(part(item, "audioProgressPanel"), 5, 5)
            compare(media.position, position)
        }
    }
}
