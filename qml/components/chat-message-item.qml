import QtQuick
import ".."
import "../components"

// Stand-in for the chat's message row until the chat page's message bubbles exist: the
// message's text, as tall as it wraps within maxWidth.
Item {
    id: messageItem

    property var messageModel: ({})
    property bool dashboardView: false
    property int maxWidth: 0
    // What the chat page's list hands every row; the stand-in shows no read-by line.
    property bool supressReadBy: false

    signal readByClicked

    implicitWidth: maxWidth
    implicitHeight: body.height

    Text {
        id: body
        width: messageItem.maxWidth
        text: messageItem.messageModel.text ?? ""
        textFormat: Text.PlainText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        elide: Text.ElideNone
        font.pixelSize: Theme.textSize14
    }
}
