import QtQuick
import ".."

// The round button of the call window: a disc with a tinted image and a caption hanging below.
// The item is as large as the disc, so rows of buttons are laid out by their discs alone; only
// the disc is clickable, the caption can be selected like any copyable text.
Item {
    id: callFunction

    property string iconUrl: ""
    property string iconText: ""
    property color backgroundColor: Theme.white
    property real backgroundOpacity: 0.2
    property color iconColor: Theme.white
    property int customWidth: 64

    signal click

    width: customWidth
    height: customWidth

    Circle {
        id: background
        objectName: "background"
        diameter: callFunction.customWidth
        color: callFunction.backgroundColor
        opacity: callFunction.backgroundOpacity
    }

    Item {
        anchors.centerIn: background
        width: icon.width
        height: icon.height
        layer.enabled: true
        layer.effect: ShaderEffect {
            property color tint: callFunction.iconColor
            fragmentShader: "qrc:/shaders/colorize.frag.qsb"
        }

        Image {
            id: icon
            objectName: "icon"
            source: callFunction.iconUrl
            sourceSize.width: callFunction.customWidth / 2
        }
    }

    CopyableText {
        objectName: "caption"
        anchors.horizontalCenter: background.horizontalCenter
        anchors.top: background.bottom
        anchors.topMargin: 10
        text: callFunction.iconText
        color: Theme.white
        font.pixelSize: Theme.textSize14
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: callFunction.click()
    }
}
