import QtQuick
import ".."
import "../components"

// What a room without messages shows: an information icon beside a message.
RoundRectangle {
    id: placeholder

    property string message

    width: childrenRect.width
    height: childrenRect.height
    color: Theme.defaultColorActive10

    Row {
        spacing: 20
        padding: 20

        Image {
            source: "../../images/info.svg"
            layer.enabled: true
            layer.effect: ShaderEffect {
                property color tint: Theme.activeColor
                fragmentShader: "qrc:/shaders/colorize.frag.qsb"
            }
        }

        CopyableText {
            objectName: "placeholderText"
            text: placeholder.message
        }
    }
}
