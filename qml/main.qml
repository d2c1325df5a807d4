import QtQuick
import QtQuick.Window
import Tavimo

Window {
    width: 640
    height: 480
    visible: true
    title: "Tavimo"
    color: Theme.defaultColor

    Text {
        anchors.centerIn: parent
        text: qsTr("Tavimo")
    }
}
