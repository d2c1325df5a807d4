import QtQuick

// A bar filled from the left: progress of its width in leftColor, the rest in rightColor.
// A progress that is not a number (a share of a total of 0) shows nothing done, never the
// fill of an earlier value.
Item {
    id: bar

    property real progress: 0
    property color leftColor
    property color rightColor

    Rectangle {
        id: filled
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: isNaN(bar.progress) ? 0 : bar.width * Math.min(Math.max(bar.progress, 0), 1)
        color: bar.leftColor
    }

    Rectangle {
        anchors.left: filled.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: bar.rightColor
    }
}
