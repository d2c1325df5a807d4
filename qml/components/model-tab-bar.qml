import QtQuick
import QtQuick.Controls
import ".."

// A tab bar with one tab per text of its model; the current tab in the active colours.
TabBar {
    id: tabBar

    required property var model
    property color activeBackground: Theme.iconColor
    property color activeTextColor: Theme.white
    property color normalBackground: Theme.greyLight
    property color normalTextColor: Theme.hintTextColor

    focusPolicy: Qt.NoFocus

    Repeater {
        model: tabBar.model

        TabButton {
            id: tab

            required property int index
            required property var modelData
            readonly property bool current: tabBar.currentIndex === index

            objectName: "tabButton_" + index
            text: modelData

            background: Rectangle {
                radius: 3
                color: tab.current ? tabBar.activeBackground : tabBar.normalBackground
            }

            contentItem: Text {
                text: tab.text
                font.pixelSize: Theme.textSize16
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: tab.current ? tabBar.activeTextColor : tabBar.normalTextColor
            }
        }
    }
}
