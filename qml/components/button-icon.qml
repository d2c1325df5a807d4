import QtQuick
import QtQuick.Controls
import Tavimo
import ".."

// An icon that acts as a button, drawn in one tint colour, with an optional tooltip. The
// button is as large as its image; a size set from outside leaves the image, the clickable
// area and the hover area at the image's natural size at the top-left corner.
Item {
    id: button

    property alias sourceUrl: image.source
    // Accepted from users; the image keeps its natural size.
    property int sourceHeight: 24
    property bool flipImage: false
    property color iconColor: Theme.iconColor
    property color disabledColor: Theme.white60
    property string toolTipText: ""
    readonly property alias containsMouse: hoverArea.containsMouse

    signal click

    implicitWidth: image.width
    implicitHeight: image.height

    Image {
        id: image
        rotation: button.flipImage ? 180 : 0
        layer.enabled: true
        layer.effect: ShaderEffect {
            property color tint: button.enabled ? button.iconColor : button.disabledColor
            fragmentShader: "qrc:/shaders/colorize.frag.qsb"
        }

        MouseArea {
            anchors.fill: parent
            onClicked: button.click()
        }

        InertMouseArea {
            id: hoverArea
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
        }

        ToolTip {
            text: button.toolTipText
            delay: 500
            visible: button.toolTipText !== "" && hoverArea.containsMouse
        }
    }
}
