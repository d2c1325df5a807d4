import QtQuick
import ".."

// A chip in the composer row for one setting of the message being written (its visibility, an
// attachment): icon, text and a cross. It only reports clicks; the page that places it decides
// what they do. The cross lies above the chip's own mouse area, so it reports only itself.
RoundRectangle {
    id: messageSettingInfoItem

    property string text: ""
    property string iconUrl: ""

    signal click
    signal close

    color: Theme.defaultColorActive
    implicitWidth: messageSettingInfoItemIcon.width + 2 * messageSettingInfoItemIcon.anchors.leftMargin
                   + messageSettingInfoItemText.width + messageSettingInfoItemText.anchors.leftMargin
                   + messageSettingInfoItemClose.width + messageSettingInfoItemClose.anchors.leftMargin
    implicitHeight: messageSettingInfoItemText.height + 12

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: messageSettingInfoItem.click()
    }

    Image {
        id: messageSettingInfoItemIcon
        objectName: "messageSettingInfoItemIcon"
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        source: messageSettingInfoItem.iconUrl
        sourceSize.height: 24
    }

    Text {
        id: messageSettingInfoItemText
        objectName: "messageSettingInfoItemText"
        anchors.left: messageSettingInfoItemIcon.right
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        elide: Text.ElideNone
        color: Theme.white
        text: messageSettingInfoItem.text
    }

    ButtonIcon {
        id: messageSettingInfoItemClose
        objectName: "messageSettingInfoItemClose"
        anchors.left: messageSettingInfoItemText.right
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        sourceUrl: "../../images/close.svg"
        iconColor: Theme.white
        onClick: messageSettingInfoItem.close()
    }
}
