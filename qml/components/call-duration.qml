pragma Singleton
import QtQuick

// The running time of a call as the call window, its views and the participant rows show it:
// minutes and seconds, and the hours in front once the call has lasted one, so that a long
// call never reads as a short one.
QtObject {
    function twoDigits(value) {
        return value < 10 ? "0" + value : "" + value
    }

    function text(seconds) {
        const s = Math.max(0, Math.floor(seconds))
        const minutesAndSeconds = twoDigits(Math.floor(s / 60) % 60) + ":" + twoDigits(s % 60)
        const hours = Math.floor(s / 3600)
        return hours > 0 ? qsTr("%1 hours").arg(twoDigits(hours) + ":" + minutesAndSeconds)
                         : qsTr("%1 minutes").arg(minutesAndSeconds)
    }
}
