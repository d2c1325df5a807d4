import QtQuick
import ".."
import "../components"

// What the router outlet shows for a page whose own document is not built yet: its name.
Rectangle {
    property string name
    // The router outlet hands every stateless page its tag.
    property int pageTag

    Text {
        anchors.centerIn: parent
        text: parent.name
        color: Theme.hintTextColor
    }
}
