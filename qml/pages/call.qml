import QtQuick
import QtQuick.Controls
import ".."
import "../components"

// The floating window of the one active call. It keeps no call data: it reads the call
// service's active call on every update and tells its three views (the bar, the one-to-one
// view and the group view) what to show. It owns what they share: the size toggle, the
// duration text, the dragging, the dialog of a call that was not established, and the
// functions through which the views act on the call, which they reach by name.
RoundRectangle {
    id: callWindow

    property var call: null
    property bool minimized: false
    property int minimizedHeight: 120
    property int maximizedHeight: 560
    property int minimizedWidth: 820
    property int maximizedWidth: 640
    // While true the host keeps the window at its default place for its size.
    property bool hasOriginalPosition: true
    property bool connectedCall: false
    property int numberOfParticipants: 0
    property bool isVideo: true
    property var service: Manager.callService ?? null
    property var followedService: null

    function toggleMic() {
        Manager.callService.setMicEnabled(!call.micEnabled)
    }

    function toggleSpeaker() {
        Manager.callService.setSpeakerEnabled(!call.speakerEnabled)
    }

    function toggleCam() {
        Manager.callService.setVideoEnabled(!call.videoEnabled)
    }

    function closeCall() {
        Manager.callService.hangupPrimary()
    }

    function dismissCall() {
        Manager.callService.dismissCall()
    }

    function mergeCalls() {
        Manager.callService.mergeCalls()
    }

    function showHideContactsButtonPressed(show) {
        callGroup.visible = show
        callMax.visible = !show
        if (show)
            callGroup.openPopUp()
    }

    function getAvatarContacts() {
        return call ? call.contacts : ({})
    }

    function getAvatarText() {
        const title = call ? call.callTitle : ""
        return title.length > 50 ? title.substring(0, 50) + "..." : title
    }

    function updateEnableButtons() {
        callMin.updateEnableButtons()
        callMax.updateEnableButtons()
        callGroup.updateEnableButtons()
    }

    function followService() {
        if (followedService) {
            followedService.CallWasNotEstablished.disconnect(onCallWasNotEstablished)
            followedService.ActiveCallUpdated.disconnect(updateActiveCall)
            followedService.DeviceEnabledOrDisabled.disconnect(updateEnableButtons)
        }
        followedService = service?.ActiveCallUpdated ? service : null
        if (followedService) {
            followedService.CallWasNotEstablished.connect(onCallWasNotEstablished)
            followedService.ActiveCallUpdated.connect(updateActiveCall)
            followedService.DeviceEnabledOrDisabled.connect(updateEnableButtons)
        }
    }

    function initialize() {
        callGroup.initialize()
    }

    function startTimer() {
        callTimer.start()
    }

    function endTimer() {
        callTimer.stop()
    }

    function updateActiveCall() {
        call = Manager.callService.activeCall
        if (!connectedCall && call) {
            connectedCall = true
            isVideo = call.isVideo
            if (isVideo)
                togglSize()
            // Once per call object; the connection ends with the object.
            call.CallStateChanged.connect(updateCall)
        }
        if (call) {
            callGroup.setConstactList(call.participants)
            if (!callTimer.running)
                startTimer()
            updateCall()
        } else {
            if (callTimer.running)
                endTimer()
            callGroup.update()
            connectedCall = false
        }
    }

    function updateCall() {
        if (!call)
            return
        callGroup.setConstactList(call.participants)
        numberOfParticipants = call.contactList.size
        setCorrectMaxView()
        const incoming = call.isIncomingCall()
        const items = call.contactList.items
        const firstId = items && items.length > 0 ? items[0].id : ""
        const firstActive = firstId !== "" && call.isContactActive(firstId)
        isVideo = call.isVideo
        callMin.setVisible(numberOfParticipants, incoming, firstId, firstActive)
        callGroup.setVisible(numberOfParticipants, incoming, firstId, firstActive)
        callMax.setVisible(numberOfParticipants, incoming, firstId, firstActive)
    }

    function onCallWasNotEstablished(missedCall) {
        const dialog = dialogComponent.createObject(callWindow.Window.window, {
            title: missedCall.participant,
            reason: missedCall.reason
        })
        dialog.open()
    }

    function togglSize() {
        minimized = !minimized
        hasOriginalPosition = true
        height = minimized ? minimizedHeight : maximizedHeight
        width = minimized ? minimizedWidth : maximizedWidth
        setCorrectMaxView()
    }

    // The group view also stays while the user picks whom to invite from it: a running call
    // has updates of its own (its security check, its devices) that would otherwise take the
    // view away from under the open invite popup.
    function setCorrectMaxView() {
        const group = numberOfParticipants > 1 || callGroup.inviting
        callGroup.visible = !minimized && group
        callMax.visible = !minimized && !group
    }

    function showDuration() {
        const text = CallDuration.text(Manager.callService.getCallDurationInSeconds())
        callMax.callDuration = text
        callMin.callDuration = text
    }

    width: maximizedWidth
    height: maximizedHeight
    color: Theme.defaultColor60
    Drag.active: dragArea.drag.active

    Component {
        id: dialogComponent

        Dialog {
            property alias reason: reasonText.text

            objectName: "notEstablishedDialog"
            anchors.centerIn: parent
            modal: true
            standardButtons: Dialog.Ok
            onClosed: destroy()
            Component.onCompleted: {
                header.objectName = "notEstablishedTitle"
                standardButton(Dialog.Ok).objectName = "notEstablishedOk"
            }

            Text {
                id: reasonText
                objectName: "reason"
                anchors.centerIn: parent
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    Timer {
        id: callTimer
        objectName: "callTimer"
        interval: 1000
        repeat: true
        onTriggered: callWindow.showDuration()
    }

    MouseArea {
        id: dragArea
        objectName: "dragArea"
        anchors.fill: parent
        z: -100
        drag.target: callWindow
        drag.minimumX: 0
        drag.maximumX: (callWindow.parent?.width ?? 0) - callWindow.width
        drag.minimumY: 0
        drag.maximumY: (callWindow.parent?.height ?? 0) - callWindow.height
        // A window that is moved leaves its default place: the host stops placing it.
        drag.onActiveChanged: {
            if (drag.active)
                callWindow.hasOriginalPosition = false
        }
        onClicked: callWindow.hasOriginalPosition = false
    }

    Item {
        id: toggleSizeButton
        objectName: "toggleSizeButton"
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        width: childrenRect.width
        height: childrenRect.height
        z: 1

        Circle {
            id: toggleSizeBackground
            diameter: 24
            color: Theme.white
            opacity: 0.2
        }

        Image {
            anchors.centerIn: toggleSizeBackground
            anchors.verticalCenterOffset: callWindow.minimized ? 2 : -2
            source: "../../images/chevrondown.svg"
            sourceSize.width: toggleSizeBackground.width
            rotation: callWindow.minimized ? 180 : 0
        }

        MouseArea {
            anchors.fill: toggleSizeBackground
            cursorShape: Qt.PointingHandCursor
            onClicked: callWindow.togglSize()
        }
    }

    CallMin {
        id: callMin
        objectName: "callMin"
        anchors.fill: parent
        visible: callWindow.minimized
    }

    CallMax {
        id: callMax
        objectName: "callMax"
        anchors.fill: parent
        visible: !callWindow.minimized
    }

    CallGroup {
        id: callGroup
        objectName: "callGroup"
        anchors.fill: parent
        visible: false
    }

    // Follows the service that the controller publishes, also one published or replaced after the
    // window was made; a stand-in without the service's signals is not followed.
    onServiceChanged: followService()

    Component.onCompleted: {
        followService()
        initialize()
    }

    Component.onDestruction: {
        service = null
        followService()
    }
}
