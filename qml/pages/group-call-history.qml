import QtQuick
import "."

// Stand-in until the page itself is built.
StandInPage {
    property var groupCallModel

    name: "Group call"
}
