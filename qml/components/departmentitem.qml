import QtQuick
import ".."
import "../components"

// One department of a company: a badge with its initial and its name. A click opens the list
// of the department's people; the initial is selectable text above the click area.
RoundRectangle {
    id: departmentItem

    property string companyName
    property var contactModel: ({})
    property int fontSize: 16
    property int avatarWidth: 32

    width: childrenRect.width
    height: childrenRect.height

    MouseArea {
        objectName: "clickArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: Manager.router.PushDepartment(departmentItem.companyName, departmentItem.contactModel.id ?? "")
    }

    Circle {
        id: badge
        objectName: "badge"
        diameter: departmentItem.avatarWidth
        color: Theme.activeColor

        CopyableText {
            objectName: "initials"
            anchors.centerIn: parent
            text: departmentItem.contactModel.initials ?? ""
            color: Theme.white
            font.pixelSize: 12
            font.bold: true
            font.capitalization: Font.AllUppercase
        }
    }

    Text {
        objectName: "nameLine"
        anchors.left: badge.right
        anchors.leftMargin: 16
        anchors.verticalCenter: badge.verticalCenter
        text: departmentItem.contactModel.screenName ?? ""
        elide: Text.ElideNone
        font.bold: true
        font.pixelSize: departmentItem.fontSize
    }
}
