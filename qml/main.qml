import QtQuick
import QtQuick.Window
import Tavimo

Window {
    width: 640
    height: 480
    visible: true
    title: "Tavimo"

    Text {
        anchors.centerIn: parent
        text: qsTr("Tavimo")
    }
}
