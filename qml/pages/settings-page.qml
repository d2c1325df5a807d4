import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ".."
import "../components"

// The settings window's content: a header with the title and a close button, the tab bar
// and the chosen tab's page. Both tabs are created with the page and kept while the window
// is closed, so their lists follow the services and their state stays between openings.
Item {
    id: settingsPageRoot

    // macOS puts a window's close button at the top left.
    property bool leftSideClose: Qt.platform.os === "osx"

    signal close

    function setActiveTab(tabIndex) {
        tabBar.setCurrentIndex(tabIndex)
    }

    width: parent ? parent.width : 0

    RoundRectangle {
        id: closeButton
        objectName: "closeButton"
        width: 36
        height: 36
        anchors.top: parent.top
        anchors.topMargin: 15
        anchors.right: settingsPageRoot.leftSideClose ? undefined : parent.right
        anchors.rightMargin: 20
        anchors.left: settingsPageRoot.leftSideClose ? parent.left : undefined
        anchors.leftMargin: 20
        color: Theme.defaultColor

        Image {
            anchors.centerIn: parent
            source: "../../images/close.svg"
            sourceSize.width: 24
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: settingsPageRoot.close()
        }
    }

    CopyableText {
        id: title
        objectName: "settingsTitle"
        text: qsTr("Settings")
        font.pixelSize: Theme.textSize16
        font.bold: true
        anchors.verticalCenter: closeButton.verticalCenter
        anchors.left: settingsPageRoot.leftSideClose ? closeButton.right : parent.left
        anchors.leftMargin: 16
    }

    Rectangle {
        id: line
        width: parent.width
        height: 1
        color: Theme.greyLight
        anchors.top: closeButton.bottom
        anchors.topMargin: 15
    }

    TabBar {
        id: tabBar
        width: parent.width
        anchors.top: line.bottom
        anchors.topMargin: 15

        Repeater {
            model: [qsTr("General"), qsTr("Audio/Video")]

            TabButton {
                id: tabButton
                required property string modelData
                required property int index
                readonly property bool current: tabBar.currentIndex === index
                objectName: "tab_" + index
                text: modelData
                width: tabBar.width / 2

                background: Rectangle {
                    radius: 3
                    color: tabButton.current ? Theme.iconColor : Theme.greyLight
                }
                contentItem: Text {
                    text: tabButton.text
                    font.pixelSize: Theme.textSize16
                    font.bold: true
                    color: tabButton.current ? Theme.white : Theme.hintTextColor
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    StackLayout {
        id: stack
        width: parent.width
        anchors.top: tabBar.bottom
        currentIndex: tabBar.currentIndex

        TabSettingsGeneral {
            id: generalTab
        }
        TabSettingsAudioVideo {
            id: audioVideoTab
        }
    }
}
