import QtQuick
import ".."
import "../components"

// The one-to-one view of the maximised call window: who is called, the call's state and time,
// the answer and reject buttons of an incoming call, the switches, the end or hang-up button,
// the add-participants button and, with a conference bridge in the call, the tone keypad. The
// window decides what shows (setVisible) and writes the time; the view reaches the window's
// call, isVideo, toggleSizeButton and functions by name.
Item {
    id: maximizedItem

    property alias callDuration: maxCallDuration.text

    function setVisible(numberOfParticipants, isIncomingCall, idOfFirstContact, isFirstContactActive) {
        const single = numberOfParticipants === 1
        maxCallResponseRow.visible = isIncomingCall
        maxFunctionsRow.visible = !isIncomingCall
        maxEndCallItem.visible = !isIncomingCall && (!single || isFirstContactActive)
        maxCallDurationItem.visible = !isIncomingCall && isFirstContactActive
        maxCallState.text = call ? call.getCallStatusText(idOfFirstContact) : ""
        maxCallStatusItem.visible = single && !isIncomingCall
        maxAvatarBackground.visible = single
        maxAvatar.backgroundColor = single ? Theme.white60 : Theme.defaultColor60
        maxDismissCallItem.visible = single && !isFirstContactActive && !isIncomingCall
        updateEnableButtons()
    }

    function updateEnableButtons() {
        maxToggleSpeakerButton.iconUrl = call?.speakerEnabled ? "../../images/speaker-on.svg"
                                                              : "../../images/speaker-off.svg"
        maxToggleMicButton.iconUrl = call?.micEnabled ? "../../images/mic-on.svg" : "../../images/mic-off.svg"
        maxToggleVideoButton.iconUrl = call?.videoEnabled ? "../../images/videocam-on.svg"
                                                          : "../../images/videocam-off.svg"
    }

    CallFunctionItem {
        id: settings
        objectName: "settings"
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.top: parent.top
        anchors.topMargin: 10
        customWidth: 32
        iconUrl: "../../images/settings.svg"
        onClick: Manager.NotifyOpenAppConfiguration(1)
    }

    ButtonIcon {
        id: showContactsButton
        objectName: "showContactsButton"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.top: parent.top
        anchors.topMargin: toggleSizeButton.height + 40
        sourceUrl: "../../images/add-user.svg"
        enabled: call?.canAddNewParticipant ?? false
        visible: !isVideo
        onClick: showHideContactsButtonPressed(true)
    }

    Item {
        id: mainCallItem
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4

        Circle {
            id: maxAvatarBackground
            objectName: "maxAvatarBackground"
            anchors.top: parent.top
            anchors.topMargin: 30
            anchors.horizontalCenter: parent.horizontalCenter
            diameter: 140
            color: Theme.white60
        }

        AvatarItem {
            id: maxAvatar
            objectName: "maxAvatar"
            anchors.centerIn: maxAvatarBackground
            diameter: 128
            pixelSize: 40
            offset: 4
            contacts: getAvatarContacts()
            backgroundColor: Theme.white60
        }

        CopyableText {
            id: maxUserNameView
            objectName: "maxUserNameView"
            anchors.top: maxAvatarBackground.bottom
            anchors.topMargin: 20
            anchors.horizontalCenter: parent.horizontalCenter
            font.bold: true
            font.pixelSize: Theme.textSize20
            color: Theme.white
            text: getAvatarText()
        }

        Item {
            id: maxCallStatusItem
            objectName: "maxCallStatusItem"
            anchors.top: maxUserNameView.bottom
            anchors.topMargin: 20
            anchors.horizontalCenter: parent.horizontalCenter
            width: maxCallState.width
            height: maxCallState.height
            visible: false

            CopyableText {
                id: maxCallState
                objectName: "maxCallState"
                color: Theme.white
            }
        }

        Item {
            id: maxCallDurationItem
            objectName: "maxCallDurationItem"
            anchors.top: maxCallStatusItem.bottom
            anchors.topMargin: 20
            anchors.horizontalCenter: parent.horizontalCenter
            width: maxCallDuration.width
            height: maxCallDuration.height

            Text {
                id: maxCallDuration
                objectName: "maxCallDuration"
                color: Theme.white
            }
        }

        Row {
            id: maxCallResponseRow
            objectName: "maxCallResponseRow"
            anchors.top: maxCallDurationItem.visible ? maxCallDurationItem.bottom : maxCallStatusItem.bottom
            anchors.topMargin: 20
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 60
            visible: false

            CallFunctionItem {
                objectName: "rejectCall"
                iconUrl: "../../images/hang-up.svg"
                iconText: qsTr("Reject")
                backgroundColor: Theme.activeColor
                backgroundOpacity: 1
                onClick: Manager.callService.rejectCall()
            }

            CallFunctionItem {
                objectName: "answerCallWithVideo"
                iconUrl: "../../images/videocam-on.svg"
                iconText: qsTr("Answer with video")
                backgroundColor: Theme.acceptCallColor
                backgroundOpacity: 1
                visible: isVideo
                onClick: Manager.callService.answerCall(true)
            }

            CallFunctionItem {
                objectName: "answerCall"
                iconUrl: isVideo ? "../../images/videocam-off.svg" : "../../images/call-white.svg"
                iconText: qsTr("Answer")
                backgroundColor: Theme.acceptCallColor
                backgroundOpacity: 1
                onClick: Manager.callService.answerCall(false)
            }
        }

        Row {
            id: maxFunctionsRow
            objectName: "maxFunctionsRow"
            anchors.top: maxCallResponseRow.top
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 60

            CallFunctionItem {
                id: maxToggleMicButton
                objectName: "maxToggleMicButton"
                iconUrl: "../../images/mic-on.svg"
                iconText: call?.micEnabled ? qsTr("Mute") : qsTr("Unmute")
                onClick: toggleMic()
            }

            CallFunctionItem {
                id: maxToggleVideoButton
                objectName: "maxToggleVideoButton"
                iconUrl: "../../images/videocam-on.svg"
                iconText: qsTr("Video")
                visible: isVideo
                onClick: toggleCam()
            }

            CallFunctionItem {
                id: maxToggleSpeakerButton
                objectName: "maxToggleSpeakerButton"
                iconUrl: "../../images/speaker-on.svg"
                iconText: qsTr("Speaker")
                onClick: toggleSpeaker()
            }
        }

        CallFunctionItem {
            id: maxEndCallItem
            objectName: "maxEndCallItem"
            anchors.top: maxFunctionsRow.bottom
            anchors.topMargin: 40
            anchors.horizontalCenter: parent.horizontalCenter
            iconUrl: "../../images/hang-up.svg"
            iconText: call?.canEndCall ? qsTr("End call") : qsTr("Leave call")
            backgroundColor: Theme.activeColor
            backgroundOpacity: 1
            onClick: closeCall()
        }

        CallFunctionItem {
            id: maxDismissCallItem
            objectName: "dismissCall"
            anchors.top: maxEndCallItem.top
            anchors.horizontalCenter: parent.horizontalCenter
            iconUrl: "../../images/hang-up.svg"
            iconText: qsTr("Hang Up")
            backgroundColor: Theme.activeColor
            backgroundOpacity: 1
            visible: false
            onClick: dismissCall()
        }
    }

    CallFunctionItem {
        id: maxOpenKeyPad
        objectName: "maxOpenKeyPad"
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        customWidth: 32
        iconUrl: "../../images/pin.svg"
        backgroundColor: Theme.activeColor
        backgroundOpacity: 1
        visible: call?.isExternalConferenceCall ?? false
        onClick: {
            keypad.visible = !keypad.visible
            keypad.focus = keypad.visible
        }
    }

    Keypad {
        id: keypad
        objectName: "keypad"
        anchors.left: maxOpenKeyPad.left
        anchors.bottom: maxOpenKeyPad.top
        anchors.bottomMargin: 8
    }
}
