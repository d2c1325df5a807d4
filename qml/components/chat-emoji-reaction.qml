import QtQuick
import Tavimo
import ".."

// One reaction under a message: the emoji and how many reacted with it, the user's own
// reaction with a thicker border and colours of its own, the reacting users in a tool tip.
// A click is only reported: the reaction changes once the messenger tells its new state.
Item {
    id: chip

    property var model
    property color backgroundColor
    property color backgroundColorByMe: backgroundColor
    property color borderColor
    property color borderColorByMe: borderColor
    property color textColor
    property color highlightColor
    property color highlightColorByMe: highlightColor
    readonly property alias containsMouse: ma.containsMouse
    readonly property bool byMe: model?.emojiByMe ?? false

    signal click()

    width: childrenRect.width
    height: childrenRect.height

    RoundRectangle {
        id: box
        objectName: "reactionBox"
        radius: 6
        width: childrenRect.width
        height: childrenRect.height
        color: ma.containsMouse ? (chip.byMe ? chip.highlightColorByMe : chip.highlightColor)
                                : (chip.byMe ? chip.backgroundColorByMe : chip.backgroundColor)
        border.color: chip.byMe ? chip.borderColorByMe : chip.borderColor
        border.width: chip.byMe ? 2 : 1

        Row {
            spacing: 4
            padding: 2
            leftPadding: 6
            rightPadding: 6

            Image {
                objectName: "reactionImage"
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                sourceSize.width: 16
                sourceSize.height: 16
                source: QMLHelpers.singleUnicodeEmojiToImagePath(chip.model?.emoji ?? "")
            }

            Text {
                objectName: "reactionCount"
                text: String(chip.model?.reactionCount ?? 0)
                textFormat: Text.PlainText
                color: chip.textColor
                font.pixelSize: Theme.textSize16
            }
        }

        MouseArea {
            id: ma
            objectName: "reactionArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: chip.click()
        }
    }

    PlainToolTip {
        objectName: "reactionToolTip"
        text: chip.model?.authorsText ?? ""
        delay: 1000
        visible: ma.containsMouse
    }
}
