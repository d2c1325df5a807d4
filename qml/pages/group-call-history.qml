import QtQuick
import Tavimo
import ".."
import "../components"

// One past group call of the recent calls: a button that calls the same people again, and
// each participant's part of the call in the order their streams started. A row opens that
// participant's page. The button is offered while everyone can still be called, which is
// read again whenever the phone book changes, and waits while a call runs.
Item {
    id: groupCallPage

    // The participants' records; the recents page's model owns it and stays beneath this page.
    property GroupCallHistoryModel groupCallModel
    readonly property bool inCall: Manager.callService?.isInCall ?? false
    property bool callable: false

    function updateCallable() {
        callable = groupCallModel !== null
                   && Manager.contactService.canStartNewCall(groupCallModel.allContactIds())
    }

    objectName: "groupCallHistoryPage"
    onGroupCallModelChanged: updateCallable()
    Component.onCompleted: updateCallable()

    Connections {
        target: Manager.contactService

        function onPhoneBookChanged() {
            groupCallPage.updateCallable()
        }
    }

    Row {
        id: buttons
        anchors.top: parent.top
        anchors.topMargin: 18
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20

        ButtonPrimary {
            id: callButton
            objectName: "callButton"
            width: 140
            font.pixelSize: 12
            icon.source: "/images/call.svg"
            text: qsTr("Call")
            visible: groupCallPage.callable
            enabled: !groupCallPage.inCall
            onClicked: {
                console.log("User clicked: Call the group call's participants again")
                Manager.callService.startGroupCall(groupCallPage.groupCallModel.allContactIds(), false)
            }
        }
    }

    Rectangle {
        id: spacer
        objectName: "spacer"
        anchors.top: buttons.bottom
        anchors.topMargin: 18
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        height: 1
        color: Theme.grey
    }

    ListView {
        id: participantList
        objectName: "participantList"
        anchors.top: spacer.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        spacing: 16
        clip: true
        model: groupCallPage.groupCallModel

        delegate: CallHistoricEntry {
            required property int index
            required property var model

            objectName: "participant_" + index
            width: participantList.width
            outgoingCall: model.callDirection
            normalCall: model.normalCall
            name: model.name
            start: model.start
            duration: model.duration
            onClicked: Manager.router.PushContact(Manager.contactService.getContact(model.contactId))
        }
    }
}
