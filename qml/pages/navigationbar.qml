import QtQuick
import ".."
import "../components"

// The router page's header: the page stack as a trail of crumbs with a back button. Every crumb
// but the last jumps back to its page; the last one can be selected and copied.
Item {
    id: bar

    property var breadCrumbs: Manager.router.roomStack
    property bool showBack: breadCrumbs.length > 1

    height: childrenRect.height

    Row {
        id: trail
        x: 16
        width: bar.width - 16
        height: 50
        spacing: 8
        clip: true

        add: Transition {
            ParallelAnimation {
                NumberAnimation {
                    property: "x"
                    from: ViewTransition.destination.x - 25
                    duration: 150
                }
                NumberAnimation {
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 150
                }
            }
        }

        RoundRectangle {
            objectName: "backButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            color: Theme.defaultColor
            visible: bar.showBack

            ButtonIcon {
                anchors.centerIn: parent
                sourceUrl: "../../images/back.svg"
                iconColor: Theme.white
                onClick: Manager.router.PopPage()
            }
        }

        Repeater {
            objectName: "crumbs"
            model: bar.breadCrumbs

            Item {
                id: crumb

                required property int index
                required property var model
                readonly property bool linked: model !== null && index < bar.breadCrumbs.length - 1

                anchors.verticalCenter: parent.verticalCenter
                width: childrenRect.width
                height: 24

                CopyableText {
                    id: crumbText
                    objectName: "crumb_" + crumb.index
                    height: 24
                    verticalAlignment: TextEdit.AlignVCenter
                    wrapMode: TextEdit.NoWrap
                    font.bold: true
                    text: crumb.model.data?.friendlyName ?? ""
                }

                MouseArea {
                    objectName: "crumbArea_" + crumb.index
                    anchors.fill: crumbText
                    enabled: crumb.linked
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.IBeamCursor
                    onClicked: Manager.router.PopPage(bar.breadCrumbs.length - crumb.index - 1)
                }

                Image {
                    objectName: "chevron_" + crumb.index
                    anchors.left: crumbText.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: crumbText.verticalCenter
                    source: "../../images/crumb-chevron.svg"
                    sourceSize.height: 24
                    // Not by the positioner's last item: the repeater itself is the row's last child.
                    visible: crumb.index < bar.breadCrumbs.length - 1
                }
            }
        }
    }

    Rectangle {
        anchors.top: trail.bottom
        width: bar.width
        height: 1
        color: Theme.greyLight
    }
}
