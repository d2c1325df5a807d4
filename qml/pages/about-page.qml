import QtQuick
import QtQuick.Controls
import QtQuick.Window
import "../components"

// The notices of the open-source components the program uses, in a window of its own. The
// text is read once; it follows the window's width, so it rewraps and never scrolls sideways.
Window {
    id: aboutPage

    width: 640
    height: 480

    Rectangle {
        anchors.fill: parent

        ScrollView {
            id: scroll
            objectName: "noticesScroll"
            // 16 pixels free on every side of the window.
            anchors.fill: parent
            anchors.margins: 16
            // Only down: the text wraps to the view's width.
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            CopyableText {
                id: notices
                objectName: "notices"
                width: scroll.width
                wrapMode: Text.WordWrap
                Component.onCompleted: text = Manager.systemService?.about() ?? ""
            }
        }
    }
}
