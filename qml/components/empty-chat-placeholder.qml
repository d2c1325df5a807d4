import QtQuick
import Tavimo
import ".."

// The note of a room without messages: an information icon and a message on a tinted panel.
RoundRectangle {
    id: placeholder

    property string message

    width: childrenRect.width
    height: childrenRect.height
    color: Theme.defaultColorActive10

    Row {
        padding: 20
        spacing: 20

        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: "../../images/info.svg"
            layer.enabled: true
            layer.effect: ShaderEffect {
                property color tint: Theme.activeColor
                fragmentShader: "qrc:/shaders/colorize.frag.qsb"
            }
        }

        CopyableText {
            anchors.verticalCenter: parent.verticalCenter
            text: placeholder.message
        }
    }
}
