import QtQuick
import "."

// Stand-in until the call page is built: the layout places it by these properties.
StandInPage {
    property var call
    property bool hasOriginalPosition: true
    property bool minimized: false

    name: "Call"
    width: 400
    height: 300
}
