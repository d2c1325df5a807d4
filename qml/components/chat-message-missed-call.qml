import QtQuick
import ".."

// A call that did not take place, as a chat row: its time above a tinted box with the
// missed-call icon, a thin line and a sentence. The user of the row sets the direction
// ("outgoing": the own call did not go through, "incoming": a call was missed) and the
// time, already formatted. The box is as wide as the sentence needs on one line, at most
// maxWidth, where the sentence wraps instead; its height stays that of the icon and margins.
Item {
    id: missedCall

    property string type: "outgoing"
    property string sendTimeStr: "15.04"
    property string message: type === "outgoing" ? qsTr("Your call with ??? did not go through")
                                                 : type === "incoming" ? qsTr("You missed a call from ???") : ""
    property int maxWidth: 440
    // The icon's margin, the line's, the line, the text's margins and room to spare.
    readonly property int actualWidth: dummytext.width + missedIcon.width + 13 + 15 + 1 + 15 + 15 + 10

    width: childrenRect.width
    height: childrenRect.height

    CopyableText {
        id: sendTime

        objectName: "sendTime"
        anchors.top: parent.top
        anchors.right: messageItem.right
        text: missedCall.sendTimeStr
        color: Theme.defaultColor60
        font.pixelSize: Theme.textSize12
    }

    Item {
        id: messageItem

        objectName: "messageItem"
        anchors.top: sendTime.bottom
        anchors.topMargin: 2
        anchors.left: parent.left
        width: Math.min(missedCall.actualWidth, missedCall.maxWidth)
        height: missedIcon.height + 28

        RoundRectangle {
            anchors.fill: parent
            radius: 4
            color: Theme.activeColorLight
        }

        Image {
            id: missedIcon

            objectName: "missedIcon"
            anchors.left: parent.left
            anchors.leftMargin: 13
            anchors.verticalCenter: parent.verticalCenter
            source: "../../images/missed-call.svg"
            sourceSize.width: 32
            sourceSize.height: 32
            mirror: missedCall.type === "incoming"
        }

        Rectangle {
            id: divider

            anchors.left: missedIcon.right
            anchors.leftMargin: 15
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 1
            color: Theme.activeColorTransparent01
        }

        CopyableText {
            id: messageText

            objectName: "messageText"
            anchors.left: divider.right
            anchors.leftMargin: 15
            anchors.right: parent.right
            anchors.rightMargin: 15
            anchors.verticalCenter: parent.verticalCenter
            text: missedCall.message
            wrapMode: Text.WordWrap
            color: Theme.activeColor
            font.pixelSize: Theme.textSize12
        }

        Text {
            id: dummytext

            visible: false
            text: missedCall.message
            font.pixelSize: Theme.textSize12
        }
    }
}
