import QtQuick
import QtTest
import Tavimo

Item {
    width: 700
    height: 700

    SemiColumnLayout {
        id: gallery
        maxWidth: 604
        columns: 2

        Rectangle { id: first; implicitWidth: 600; implicitHeight: 400; color: "red" }
        Rectangle { id: second; implicitWidth: 600; implicitHeight: 400; color: "blue" }
    }

    TestCase {
        name: "SemiColumnLayout"
        when: windowShown

        function test_aChangedPropertyOrChildLaysOutAgain() {
            compare(second.x, 304)
            gallery.maxWidth = 300
            gallery.columns = 1
            tryCompare(second, "y", 204, 10000)
            compare(second.x, 0)
            first.implicitHeight = 600
            tryCompare(second, "y", 304, 10000)
            first.destroy()
            tryCompare(second, "y", 0, 10000)
            compare(gallery.implicitHeight, 200)
        }
    }
}
