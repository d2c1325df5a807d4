import QtQuick
import Tavimo
import ".."

// The message that a reply quotes: a bar in the colour of its author's side, the author's
// name and at most six lines of the text. A click brings the quoted message into view in the
// chat's list, which makes it blink. Users may add children (a close button) over it; their
// clicks stay with them.
Item {
    id: replyReferenceRoot

    property real maxWidth: 0
    property var message
    property color textColor

    // The content's size: children that users add lie within it (the composer's close button
    // at its right edge would otherwise widen what it is placed by). The loader keeps the size of
    // an item it no longer holds.
    readonly property var shownItem: loader.item
    width: shownItem ? shownItem.width : 0
    height: shownItem ? shownItem.height : 0
    visible: message !== null

    Loader {
        id: loader
        objectName: "replyReferenceLoader"
        sourceComponent: replyReferenceRoot.message ? content : undefined
    }

    Component {
        id: content

        Item {
            objectName: "replyReferenceContent"
            width: row.width
            height: row.height

            // Undecryptable: red from the bar's edge on, rounded on the right only.
            Rectangle {
                id: errorBackground
                objectName: "replyErrorBackground"
                x: bar.width
                width: parent.width - bar.width
                height: parent.height
                radius: Theme.textSize16 / 4
                color: Theme.errorColor
                visible: !(replyReferenceRoot.message?.isDecryptable ?? true)
            }

            Rectangle {
                objectName: "replyErrorSquareCorners"
                x: errorBackground.x
                width: errorBackground.radius
                height: errorBackground.height
                color: errorBackground.color
                visible: errorBackground.visible
            }

            Row {
                id: row
                spacing: 8

                Rectangle {
                    id: bar
                    objectName: "replyBar"
                    width: 2
                    height: textColumn.height
                    color: replyReferenceRoot.message?.isSenderMe ? Theme.defaultColor80 : Theme.grey
                }

                Column {
                    id: textColumn
                    spacing: 2

                    Text {
                        objectName: "replyAuthor"
                        width: replyReferenceRoot.maxWidth
                        text: replyReferenceRoot.message?.authorName ?? ""
                        textFormat: Text.PlainText
                        color: replyReferenceRoot.textColor
                        font.pixelSize: Theme.textSize12
                        font.weight: Font.DemiBold
                    }

                    // The text engine does not keep a line limit on every kind of text: the
                    // height is capped at six lines and the rest is clipped.
                    Text {
                        id: replyText
                        objectName: "replyText"
                        width: replyReferenceRoot.maxWidth
                        height: Math.min(6 * metrics.lineSpacing, implicitHeight)
                        text: QMLHelpers.formatLink(replyReferenceRoot.message?.text ?? "",
                                                    replyReferenceRoot.textColor, font.pixelSize)
                        textFormat: Text.RichText
                        color: replyReferenceRoot.textColor
                        font.pixelSize: Theme.textSize
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 6
                        clip: true

                        FontMetrics {
                            id: metrics
                            font: replyText.font
                        }
                    }
                }
            }

            MouseArea {
                objectName: "replyClickArea"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                // By its id, which only one of the service's overloads takes: given an object,
                // QML may choose the overload by id (a reaction chip's object reached the
                // overload by text as the object's name).
                onClicked: Manager.roomService.scrollToMessage(replyReferenceRoot.message.messageId)
            }
        }
    }
}
