import QtQuick
import QtQuick.Controls
import Tavimo
import ".."

// The files of one message as tiles in columns (about 300 px each), pictures first and file rows
// below them, scrolling when they do not fit. While there is more above or below, a strip fades
// the tiles into the background; a click on it asks for all attachments at a larger size.
Item {
    id: galleryRoot

    required property var model
    property real maxWidth: -1
    property color borderColor: "white"
    property bool enableBorderMouseArea: true

    signal viewAllAttachments

    clip: true
    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight

    ScrollView {
        id: scrollView
        anchors.fill: parent
        wheelEnabled: layout.implicitHeight > scrollView.height
        ScrollBar.vertical.policy: layout.implicitHeight > scrollView.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Flickable {
            id: flickable
            objectName: "galleryFlickable"
            contentWidth: layout.implicitWidth
            contentHeight: layout.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            SemiColumnLayout {
                id: layout
                objectName: "galleryLayout"
                maxWidth: galleryRoot.maxWidth
                columns: Math.max(1, Math.floor(galleryRoot.maxWidth / 300))

                Repeater {
                    model: galleryRoot.model

                    Attachment {
                        required property var modelData
                        attachmentModel: modelData
                    }
                }
            }
        }
    }

    // A fade along one edge: shown (y 0) while there is more beyond that edge, slid out by its
    // height otherwise.
    component Strip: Item {
        id: strip

        property bool more: false
        property real hiddenY: 0
        property alias gradient: fade.gradient

        width: galleryRoot.width
        height: 50

        Rectangle {
            id: fade
            width: strip.width
            height: strip.height
            y: strip.more ? 0 : strip.hiddenY
            visible: y !== strip.hiddenY

            Behavior on y {
                NumberAnimation {
                    duration: 50
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            enabled: fade.visible && galleryRoot.enableBorderMouseArea
            cursorShape: Qt.PointingHandCursor
            onClicked: galleryRoot.viewAllAttachments()
        }
    }

    Strip {
        objectName: "galleryTopStrip"
        anchors.top: parent.top
        more: !flickable.atYBeginning
        hiddenY: -50
        gradient: Gradient {
            GradientStop { position: 0.0; color: galleryRoot.borderColor }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }

    Strip {
        objectName: "galleryBottomStrip"
        anchors.bottom: parent.bottom
        more: !flickable.atYEnd
        hiddenY: 50
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 1.0; color: galleryRoot.borderColor }
        }
    }
}
