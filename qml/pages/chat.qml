import QtQuick
import "."

// Stand-in until the page itself is built.
StandInPage {
    property var activeRoom

    name: "Chat"
}
