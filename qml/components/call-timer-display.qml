import QtQuick
import ".."
import "../components"

// The running time of one participant of the call, read anew from the participant's row every
// second, so it never drifts and a rebuilt row shows the same time. It sits inside a row of
// the participant list and reads that row's participant.
Item {
    id: display

    property alias pixelSize: durationText.font.pixelSize
    property alias timer: participantCallTimer

    function getDurationText() {
        return CallDuration.text(modelData?.secondsInCall() ?? 0)
    }

    width: durationText.width
    height: durationText.height

    Text {
        id: durationText
        objectName: "durationText"
        color: Theme.white
        font.pixelSize: 16
        text: display.getDurationText()
    }

    Timer {
        id: participantCallTimer
        interval: 1000
        repeat: true
        onTriggered: durationText.text = display.getDurationText()
    }
}
