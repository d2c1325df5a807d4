import QtQuick
import QtQuick.Controls
import QtMultimedia
import Tavimo
import ".."

// Plays a downloaded audio attachment in its tile: a play/pause button and, while playback is
// under way, a track on which a click seeks. The sound is fetched decrypted into memory.
Item {
    id: audioPlayer

    required property string path
    required property color iconColor
    readonly property bool loaded: player.hasAudio
    // Qt 6.4's player has no "playing" of its own; its 64-bit times are unknown to the linter.
    readonly property bool playing: player.playbackState === MediaPlayer.PlayingState
    readonly property real position: player.position // qmllint disable
    readonly property real duration: player.duration // qmllint disable
    readonly property bool activePlaying: (position !== 0 && position !== duration) || playing
                                          || seekArea.containsMouse

    // Whole milliseconds, cut toward zero; a seek without a known duration goes to the start.
    function seek(mouseX) {
        const position = Math.trunc(mouseX / track.width * duration)
        player.position = isNaN(position) ? 0 : position
    }

    VantorelMediaPlayer {
        id: player
        objectName: "audioMediaPlayer"
        source: audioPlayer.path
        audioOutput: AudioOutput {} // qmllint disable
        onErrorStringChanged: console.debug("Media error: " + errorString)
        onPlaybackStateChanged: console.debug("playback state: " + playbackState)
    }

    Rectangle {
        id: progressPanel
        objectName: "audioProgressPanel"
        anchors.left: playButton.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: Theme.defaultColor60
        visible: audioPlayer.activePlaying
        radius: 5

        // Squares the left corners: Qt 6.4 rounds all four or none.
        Rectangle {
            width: progressPanel.radius
            height: parent.height
            color: parent.color
        }

        // Takes the clicks that miss the track: they do not save the file beneath.
        MouseArea {
            anchors.fill: parent
            enabled: progressPanel.visible
        }

        Rectangle {
            id: track
            objectName: "audioTrack"
            anchors.fill: parent
            anchors.margins: 15
            color: Theme.grey

            MouseArea {
                id: seekArea
                objectName: "audioSeekArea"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: mouse => audioPlayer.seek(mouse.x)
            }

            Rectangle {
                objectName: "audioFill"

                readonly property real progressWidth: audioPlayer.duration === 0
                                                      ? audioPlayer.position
                                                      : audioPlayer.position / audioPlayer.duration * track.width

                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                color: audioPlayer.iconColor
                width: seekArea.containsMouse ? seekArea.mouseX : progressWidth
            }
        }
    }

    Button {
        id: playButton
        objectName: "audioPlayButton"
        width: 50
        height: 50
        icon.source: audioPlayer.playing ? "/images/pause-circle.svg" : "/images/play-circle.svg"
        icon.color: audioPlayer.iconColor
        icon.width: 48
        icon.height: 48
        padding: 0
        onClicked: audioPlayer.playing ? player.pause() : player.play()
        background: Rectangle {
            color: Theme.defaultColor60
            radius: 5

            // Squares the right corners.
            Rectangle {
                anchors.right: parent.right
                width: parent.radius
                height: parent.height
                color: parent.color
            }
        }
    }
}
