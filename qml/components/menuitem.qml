import QtQuick
import ".."
import "../components"

// One navigation entry of the side menu: a round icon and a label, highlighted while the
// pointer is over it or while it is selected. It knows nothing of navigation: the side menu
// binds selected and decides what a click does.
Item {
    id: menuItem

    property bool selected: false
    property alias icon: iconImage.source
    property alias text: txtMenuText.text
    property color iconColor: Theme.white

    signal click

    width: 260
    height: 40

    RoundRectangle {
        anchors.fill: parent
        visible: menuItem.selected || mouseArea.containsMouse
        color: mouseArea.containsMouse ? Theme.white60 : menuItem.selected ? Theme.selectColor : "transparent"
    }

    Circle {
        id: iconBackground
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        diameter: 32
        color: Theme.invertIcons ? menuItem.iconColor : Theme.activeColor

        Image {
            id: iconImage
            anchors.centerIn: parent
            sourceSize.width: 24
            layer.enabled: true
            layer.effect: ShaderEffect {
                property color tint: Theme.invertIcons ? Theme.activeColor : menuItem.iconColor
                fragmentShader: "qrc:/shaders/colorize.frag.qsb"
            }
        }
    }

    Text {
        id: txtMenuText
        anchors.left: iconBackground.right
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: 14
        color: menuItem.selected || mouseArea.containsMouse ? Theme.defaultColor : Theme.grey
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: menuItem.click()
    }
}
