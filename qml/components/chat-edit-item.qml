import QtQuick
import ".."
import "../components"

// A member row of the room information page with a remove button at its right end. What a
// click on the button removes (the member, or the member's administrator right) is the page's
// decision. The row's own click ends where the button begins, also while it is hidden.
ChatInfoItem {
    id: chatEditItem

    required property bool removeButtonVisible

    signal removeItemClicked()

    infoMa.anchors.right: removeFromRoom.left

    Image {
        id: removeFromRoom
        objectName: "removeFromRoom"
        anchors.right: parent.right
        anchors.verticalCenter: chatEditItem.avatar.verticalCenter
        source: "../../images/clear.svg"
        visible: chatEditItem.removeButtonVisible
        layer.enabled: visible
        layer.effect: ShaderEffect {
            property color tint: Theme.iconColor
            fragmentShader: "qrc:/shaders/colorize.frag.qsb"
        }

        MouseArea {
            objectName: "removeMouseArea"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: chatEditItem.removeItemClicked()
        }
    }
}
