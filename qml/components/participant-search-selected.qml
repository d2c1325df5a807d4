import QtQuick
import ".."
import "../components"

// One picked recipient in the recipient field: the name and a close icon that asks for its
// removal. A click on the name does nothing.
RoundRectangle {
    id: chip

    property string contactName
    property string contactId
    property int fontSize: 20
    property int maxWidth: 0

    signal click(string id)

    color: Theme.defaultColorActive
    // The margins at both ends count: without them the name ran up to the close icon.
    width: label.x + label.width + closeIcon.width + closeIcon.anchors.rightMargin

    Text {
        id: label
        objectName: "label"
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        // The gap before the close icon, kept also by a name cut short.
        rightPadding: 8
        width: Math.min(implicitWidth, chip.maxWidth - closeIcon.width - x - closeIcon.anchors.rightMargin)
        text: chip.contactName
        color: Theme.white
        font.pixelSize: chip.fontSize
    }

    Image {
        id: closeIcon
        objectName: "closeIcon"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: label.verticalCenter
        width: 18
        height: 18
        sourceSize.width: 18
        sourceSize.height: 18
        source: "../../images/close.svg"

        MouseArea {
            objectName: "closeMouseArea"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: chip.click(chip.contactId)
        }
    }
}
