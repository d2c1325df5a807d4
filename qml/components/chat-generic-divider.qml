import QtQuick
import ".."
import "../components"

// A full-width one-pixel line with a short bold text in its middle; the upper half covers
// what scrolls behind it, so that it can stand pinned over a list.
Item {
    id: divider

    required property string dividerText
    property color dividerColor: Theme.grey
    property color textColor: Theme.defaultColor60

    height: childrenRect.height + 2 * dividerTextField.y

    Rectangle {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: line.top
        color: Theme.white
    }

    Rectangle {
        id: line
        width: divider.width
        height: 1
        anchors.verticalCenter: dividerTextField.verticalCenter
        color: divider.dividerColor
    }

    // The line stops 5 pixels before and after the text.
    Rectangle {
        anchors.centerIn: dividerTextField
        width: dividerTextField.width + 10
        height: dividerTextField.height
    }

    CopyableText {
        id: dividerTextField
        objectName: "dividerTextField"
        y: 10
        anchors.horizontalCenter: parent.horizontalCenter
        text: divider.dividerText
        color: divider.textColor
        font.bold: true
        font.pixelSize: Theme.textSize12
    }
}
