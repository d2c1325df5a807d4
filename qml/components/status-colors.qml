pragma Singleton
import QtQuick
import ".."

// The colour of a presence word, compared exactly: any other text, another case included,
// is black.
QtObject {
    function of(status) {
        switch (status) {
        case "Online":
            return Theme.onlineColor
        case "Away":
            return Theme.awayColor
        case "Busy":
            return Theme.activeColor
        case "Offline":
            return Theme.grey
        default:
            return "Black"
        }
    }
}
