import QtQuick
import QtTest
import Tavimo

Item {
    width: 200
    height: 200

    MouseArea {
        id: below
        anchors.fill: parent
        property int clicks: 0
        onClicked: clicks++
    }

    InertMouseArea {
        id: hover
        anchors.fill: parent
    }

    SignalSpy {
        id: containsMouseChanged
        target: hover
        signalName: "doesContainMouseChanged"
    }

    TestCase {
        name: "InertMouseArea"
        when: windowShown

        function test_hoveringIsTrackedAndClicksReachTheItemBelow() {
            mouseMove(hover, 50, 50)
            tryCompare(hover, "containsMouse", true, 10000)
            mouseClick(hover, 60, 60)
            compare(below.clicks, 1)
            mouseMove(hover, 250, 250)
            tryCompare(hover, "containsMouse", false, 10000)
            compare(containsMouseChanged.count, 2)
        }
    }
}
