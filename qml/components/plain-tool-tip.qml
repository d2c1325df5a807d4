import QtQuick
import QtQuick.Controls

// A tool tip whose text is shown as written: names and texts that other people chose never
// become mark-up (a picture tag would be fetched).
ToolTip {
    id: toolTip

    contentItem: Text {
        objectName: "toolTipText"
        text: toolTip.text
        textFormat: Text.PlainText
        font: toolTip.font
        wrapMode: Text.Wrap
        color: toolTip.palette.toolTipText
    }
}
