import QtQuick

// A one-line label on a rounded background as wide as its text: a text that does not fit
// keeps its beginning and its end (a file's extension stays readable).
Item {
    id: label

    property string text
    property color backgroundColor
    property color textColor: "black"

    anchors.margins: 4
    implicitHeight: labelText.implicitHeight + 8

    Rectangle {
        id: background
        height: parent.height
        width: Math.min(labelText.implicitWidth + 8, label.width)
        radius: 8
        color: label.backgroundColor

        Text {
            id: labelText
            anchors.centerIn: parent
            width: background.width - 8
            text: label.text
            color: label.textColor
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
        }
    }
}
