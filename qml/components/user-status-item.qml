import QtQuick
import ".."
import "../components"

// One availability row of the user menu: a dot in the status colour and the status word.
Item {
    id: statusItem

    property bool selected: false
    property string status

    signal click

    function getStatusColor() {
        return StatusColors.of(status)
    }

    width: 240
    height: 28

    RoundRectangle {
        objectName: "selectedBackground"
        anchors.fill: parent
        color: Theme.defaultColor
        visible: statusItem.selected
    }

    RoundRectangle {
        anchors.fill: parent
        color: Theme.greyLight
        opacity: 0.6
        visible: mouseArea.containsMouse
    }

    Circle {
        id: dot
        objectName: "statusDot"
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        diameter: 12
        color: statusItem.getStatusColor()
        border.color: Theme.white
        border.width: 2
    }

    Text {
        objectName: "statusText"
        anchors.left: dot.right
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: 14
        color: statusItem.selected ? Theme.white : Theme.defaultColor
        text: qsTr(statusItem.status)
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: statusItem.click()
    }
}
