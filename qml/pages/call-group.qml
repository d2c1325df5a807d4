import QtQuick
import QtQuick.Controls
import Tavimo
import ".."
import "../components"

// The group view of the call window: who is in the call and who waits in the lobby, each
// running participant's call time, the host's hang-up of single participants, the invitation
// of more people, and the call's buttons. The window drives it and it acts through the call
// service and the window's functions (reached by name: call, isVideo, toggleMic, toggleCam,
// toggleSpeaker, mergeCalls, closeCall, showHideContactsButtonPressed).
Item {
    id: groupRoot

    property var contactsInCall: []
    readonly property bool canAdd: !!call && call.canAddNewParticipant
    // The user is picking whom to invite: the window keeps this view meanwhile.
    readonly property bool inviting: addParticipantPopUp.visible

    function initialize() {
        contactsInCall = []
    }

    function update() {
        contactsInCall = []
        resetPopUp()
    }

    function getHeader() {
        return participantsList.count + qsTr(" participants")
    }

    function setConstactList(contactList) {
        // Emptied first, so that every row is made anew even for an equal list.
        contactsInCall = []
        contactsInCall = contactList
        participantsHeader.text = getHeader()
        if (contactList.length > 0)
            participantsListView.contentHeight = participantsList.height
    }

    function setVisible(numberOfParticipants, isIncomingCall, idOfFirstContact, isFirstContactActive) {
        closeAddContactButton.visible = Manager.callService.isConferenceHostedByMe()
        groupFunctionsRow.visible = !isIncomingCall
        groupEndCallItem.visible = !isIncomingCall && (numberOfParticipants !== 1 || isFirstContactActive)
        updateEnableButtons()
    }

    function updateEnableButtons() {
        groupToggleSpeakerButton.iconUrl = call?.speakerEnabled ? "../../images/speaker-on.svg"
                                                                : "../../images/speaker-off.svg"
        groupToggleMicButton.iconUrl = call?.micEnabled ? "../../images/mic-on.svg" : "../../images/mic-off.svg"
        groupToggleVideoButton.iconUrl = call?.videoEnabled ? "../../images/videocam-on.svg"
                                                            : "../../images/videocam-off.svg"
    }

    function removeParticipant(id) {
        Manager.callService.hangUpContact(id)
        call = Manager.callService.activeCall
    }

    function openPopUp() {
        addParticipantPopUp.open()
    }

    function resetPopUp() {
        addParticipantPopUp.close()
    }

    // The invitation goes out once the popup is closed; a call that takes nobody more adds no one.
    function inviteSelected(ids) {
        resetPopUp()
        Manager.callService.inviteToCall(ids)
    }

    ContactModel {
        id: contactModel
        list: Manager.contactService?.contactList ?? null
    }

    CallFunctionItem {
        id: settings
        objectName: "groupSettings"
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.left: participantsListView.left
        customWidth: 32
        iconUrl: "../../images/settings.svg"
        onClick: Manager.NotifyOpenAppConfiguration(1)
    }

    Text {
        id: participantsHeader
        objectName: "participantsHeader"
        anchors.left: settings.right
        anchors.leftMargin: 10
        anchors.verticalCenter: addContactButton.verticalCenter
        color: Theme.white
        font.pixelSize: 20
        font.bold: true
    }

    ButtonIcon {
        id: addContactButton
        objectName: "addContactButton"
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.right: closeAddContactButton.left
        anchors.rightMargin: 10
        sourceHeight: 32
        sourceUrl: groupRoot.canAdd ? "../../images/add-user.svg" : "../../images/add-user-grey.svg"
        enabled: groupRoot.canAdd
        onClick: groupRoot.openPopUp()
    }

    ButtonIcon {
        id: closeAddContactButton
        objectName: "closeAddContactButton"
        anchors.right: participantsListView.right
        anchors.rightMargin: 40
        anchors.verticalCenter: addContactButton.verticalCenter
        sourceUrl: "../../images/close.svg"
        sourceHeight: 32
        visible: groupRoot.canAdd
        onClick: showHideContactsButtonPressed(false)
    }

    Flickable {
        id: participantsListView
        objectName: "participantsListView"
        anchors.top: addContactButton.bottom
        anchors.topMargin: 15
        anchors.bottom: groupFunctionsRow.top
        anchors.bottomMargin: 10
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 10
        clip: true
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ListView {
            id: participantsList
            objectName: "participantsList"
            width: participantsListView.width - 20
            height: contentHeight
            interactive: false
            spacing: 7
            model: groupRoot.contactsInCall
            section.property: "participantState"
            section.delegate: Text {
                required property string section

                objectName: "section_" + section
                text: section
                font.bold: true
                font.pixelSize: 20
                color: Theme.white
            }

            // The rows read their participant from the row's model data.
            delegate: ContactCallItem {
                objectName: "contactInCall_" + index
                width: participantsList.width
            }
        }
    }

    Row {
        id: groupFunctionsRow
        objectName: "groupFunctionsRow"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        spacing: 8

        CallFunctionItem {
            id: groupMergeCallsButton
            objectName: "groupMergeCallsButton"
            iconUrl: "../../images/call-merge.svg"
            iconText: qsTr("Merge")
            backgroundColor: Theme.acceptCallColor
            backgroundOpacity: 1
            visible: call?.isMergeAllowed ?? false
            onClick: mergeCalls()
        }

        CallFunctionItem {
            id: groupToggleMicButton
            objectName: "groupToggleMicButton"
            iconUrl: "../../images/mute.svg"
            iconText: call?.micEnabled ? qsTr("Mute") : qsTr("Unmute")
            onClick: toggleMic()
        }

        CallFunctionItem {
            id: groupToggleVideoButton
            objectName: "groupToggleVideoButton"
            iconUrl: "../../images/video.svg"
            iconText: qsTr("Video")
            visible: isVideo
            onClick: toggleCam()
        }

        CallFunctionItem {
            id: groupToggleSpeakerButton
            objectName: "groupToggleSpeakerButton"
            iconUrl: "../../images/speaker.svg"
            iconText: qsTr("Speaker")
            onClick: toggleSpeaker()
        }

        CallFunctionItem {
            id: groupEndCallItem
            objectName: "groupEndCallItem"
            iconUrl: "../../images/hang-up.svg"
            iconText: call?.canEndCall ? qsTr("End call") : qsTr("Leave call")
            backgroundColor: Theme.activeColor
            backgroundOpacity: 1
            visible: false
            onClick: closeCall()
        }
    }

    Popup {
        id: addParticipantPopUp
        objectName: "addParticipantPopUp"
        x: 10
        y: addContactButton.height
        width: participantsListView.width
        height: groupRoot.height - 80
        modal: true
        focus: true
        padding: 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: groupRoot.resetPopUp()

        background: Item {
            // The pointer at the add button; the panel starts below it.
            Canvas {
                objectName: "pointer"
                width: addContactButton.width + 20
                height: 10
                x: addParticipantPopUp.width - (closeAddContactButton.width + 40) - width
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.fillStyle = Theme.white
                    ctx.beginPath()
                    ctx.moveTo(0, height)
                    ctx.lineTo(addContactButton.width / 2 + 10, 1)
                    ctx.lineTo(width, height)
                    ctx.closePath()
                    ctx.fill()
                }
            }

            Rectangle {
                y: 10
                width: participantsListView.width
                height: addParticipantPopUp.height
                color: Theme.white
                border.color: Theme.white
            }
        }

        // Made once with the page: its search text and selection stay from one opening to the next.
        AddContactItem {
            id: addContactItem
            objectName: "addContactItem"
            y: 10
            width: parent.width
            height: parent.height - 10
            model: contactModel
            headerText: qsTr("INVITE TO CALL")
            onClose: addParticipantPopUp.close()
            onSelected: ids => groupRoot.inviteSelected(ids)
        }
    }
}
