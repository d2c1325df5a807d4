import QtQuick
import ".."
import "../components"

// The minimised call window: one row with the avatar, the name, the call's state and time, the
// answer and reject buttons of an incoming call, the switches and the end or dismiss button.
// The window decides what shows (setVisible) and writes the time; the view reaches the
// window's call, isVideo and functions by name.
Item {
    id: minimizedItem

    property alias callDuration: minCallDuration.text
    property int centerOffset: 0

    function setVisible(numberOfParticipants, isIncomingCall, idOfFirstContact, isFirstContactActive) {
        const single = numberOfParticipants === 1
        minCallResponseRow.visible = isIncomingCall
        minFunctionsRow.visible = !isIncomingCall
        minEndCallItem.visible = !isIncomingCall && (!single || isFirstContactActive)
        minCallDurationItem.visible = !isIncomingCall && isFirstContactActive
        minCallState.text = call ? call.getCallStatusText(idOfFirstContact) : ""
        minCallStatusItem.visible = single && !isIncomingCall
        minAvatarBackground.visible = single
        minAvatar.backgroundColor = single ? Theme.white60 : Theme.defaultColor60
        minDismissCallItem.visible = single && !isFirstContactActive
        updateEnableButtons()
    }

    function updateEnableButtons() {
        minToggleSpeakerButton.iconUrl = call?.speakerEnabled ? "../../images/speaker-on.svg"
                                                              : "../../images/speaker-off.svg"
        minToggleMicButton.iconUrl = call?.micEnabled ? "../../images/mic-on.svg" : "../../images/mic-off.svg"
        minToggleVideoButton.iconUrl = call?.videoEnabled ? "../../images/videocam-on.svg"
                                                          : "../../images/videocam-off.svg"
    }

    CallFunctionItem {
        id: settings
        objectName: "minSettings"
        anchors.left: parent.left
        anchors.leftMargin: 5
        anchors.top: parent.top
        anchors.topMargin: 5
        customWidth: 32
        iconUrl: "../../images/settings.svg"
        onClick: Manager.NotifyOpenAppConfiguration(1)
    }

    Circle {
        id: minAvatarBackground
        objectName: "minAvatarBackground"
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: minimizedItem.centerOffset
        anchors.left: settings.right
        anchors.leftMargin: 15
        diameter: minAvatar.diameter + 12
        color: Theme.white60
    }

    AvatarItem {
        id: minAvatar
        objectName: "minAvatar"
        anchors.centerIn: minAvatarBackground
        diameter: 64
        pixelSize: 24
        offset: 3
        contacts: getAvatarContacts()
        backgroundColor: Theme.white60
    }

    CopyableText {
        id: minUserNameView
        objectName: "minUserNameView"
        anchors.bottom: minCallStatusItem.top
        anchors.bottomMargin: 7
        anchors.left: minCallStatusItem.left
        font.bold: true
        font.pixelSize: Theme.textSize20
        color: Theme.white
        text: getAvatarText()
    }

    Item {
        id: minCallStatusItem
        objectName: "minCallStatusItem"
        anchors.verticalCenter: minAvatarBackground.verticalCenter
        anchors.left: minAvatarBackground.right
        anchors.leftMargin: 24
        width: minCallState.width
        height: minCallState.height
        visible: false

        CopyableText {
            id: minCallState
            objectName: "minCallState"
            color: Theme.white
        }
    }

    Item {
        id: minCallDurationItem
        objectName: "minCallDurationItem"
        anchors.top: minCallStatusItem.bottom
        anchors.topMargin: 7
        anchors.left: minCallStatusItem.left
        width: minCallDuration.width
        height: minCallDuration.height

        Text {
            id: minCallDuration
            objectName: "minCallDuration"
            color: Theme.white
        }
    }

    Item {
        id: minCallResponseRow
        objectName: "minCallResponseRow"
        anchors.left: minCallDurationItem.right
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: minimizedItem.centerOffset
        height: responseButtons.height
        visible: false

        Row {
            id: responseButtons
            anchors.centerIn: parent
            spacing: 40

            CallFunctionItem {
                objectName: "minRejectCall"
                iconUrl: "../../images/hang-up.svg"
                iconText: qsTr("Reject")
                backgroundColor: Theme.activeColor
                backgroundOpacity: 1
                onClick: Manager.callService.rejectCall()
            }

            CallFunctionItem {
                objectName: "minAnswerCallWithVideo"
                iconUrl: "../../images/videocam-on.svg"
                iconText: qsTr("Answer with video")
                backgroundColor: Theme.acceptCallColor
                backgroundOpacity: 1
                visible: isVideo
                onClick: Manager.callService.answerCall(true)
            }

            CallFunctionItem {
                objectName: "minAnswerCall"
                iconUrl: isVideo ? "../../images/videocam-off.svg" : "../../images/call-white.svg"
                iconText: qsTr("Answer")
                backgroundColor: Theme.acceptCallColor
                backgroundOpacity: 1
                onClick: Manager.callService.answerCall(false)
            }
        }
    }

    Row {
        id: minFunctionsRow
        objectName: "minFunctionsRow"
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: minimizedItem.centerOffset
        anchors.right: minEndCallItem.left
        anchors.rightMargin: 40
        spacing: 40

        CallFunctionItem {
            id: minToggleMicButton
            objectName: "minToggleMicButton"
            iconUrl: "../../images/mic-on.svg"
            iconText: call?.micEnabled ? qsTr("Mute") : qsTr("Unmute")
            onClick: toggleMic()
        }

        CallFunctionItem {
            id: minToggleVideoButton
            objectName: "minToggleVideoButton"
            iconUrl: "../../images/videocam-on.svg"
            iconText: qsTr("Video")
            visible: isVideo
            onClick: toggleCam()
        }

        CallFunctionItem {
            id: minToggleSpeakerButton
            objectName: "minToggleSpeakerButton"
            iconUrl: "../../images/speaker-on.svg"
            iconText: qsTr("Speaker")
            onClick: toggleSpeaker()
        }
    }

    CallFunctionItem {
        id: minEndCallItem
        objectName: "minEndCallItem"
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: minimizedItem.centerOffset
        anchors.right: parent.right
        anchors.rightMargin: 70
        iconUrl: "../../images/hang-up.svg"
        iconText: call?.canEndCall ? qsTr("End call") : qsTr("Leave call")
        backgroundColor: Theme.activeColor
        backgroundOpacity: 1
        visible: false
        onClick: closeCall()
    }

    CallFunctionItem {
        id: minDismissCallItem
        objectName: "minDismissCallItem"
        anchors.verticalCenter: minEndCallItem.verticalCenter
        anchors.right: minEndCallItem.right
        iconUrl: "../../images/close.svg"
        iconText: qsTr("Dismiss")
        backgroundColor: Theme.activeColor
        backgroundOpacity: 1
        visible: false
        onClick: dismissCall()
    }
}
