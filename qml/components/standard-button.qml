import QtQuick
import QtQuick.Controls
import ".."

// A flat button whose background shows hovering and selection: the base of list entries.
Button {
    id: button

    property bool highlight: hovered
    property bool selected: false
    property color selectedColor: Theme.selectColor
    property color highlightColor: Theme.white60
    property color backgroundColor: "transparent"
    property color borderColor: "transparent"
    property real borderWidth: 0
    property real radius: 4

    hoverEnabled: true

    background: Rectangle {
        radius: button.radius
        border.width: button.borderWidth
        border.color: button.borderColor
        color: button.highlight ? button.highlightColor : button.selected ? button.selectedColor
                                                                          : button.backgroundColor

        Behavior on color {
            ColorAnimation {
                duration: 100
            }
        }
    }

    // The pointing hand for a mouse only; touch and pen keep theirs, and no press is taken.
    HoverHandler {
        acceptedDevices: PointerDevice.Mouse
        cursorShape: Qt.PointingHandCursor
    }
}
