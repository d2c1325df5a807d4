import QtQuick
import ".."
import "../components"

// A presence: a dot and the presence word, both in the presence's colour.
Item {
    id: statusInfo

    property string status: "Online"
    readonly property color statusColor: getStatusColor(status)

    function getStatusColor(status) {
        return StatusColors.of(status)
    }

    width: row.width
    height: row.height

    Row {
        id: row
        spacing: 4

        Rectangle {
            objectName: "statusDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            radius: 5
            color: statusInfo.statusColor
        }

        Text {
            objectName: "statusWord"
            text: qsTr(statusInfo.status)
            color: statusInfo.statusColor
            font.bold: true
            font.pixelSize: 12
        }
    }
}
