import QtQuick
import ".."
import "../components"

// Calls a conference on one of the organisation's conference domains: the user types the
// conference's name beside the domain and calls it, with or without video. The name is
// checked as it is typed, but the endpoint is made only for the call, so that typing adds
// nothing to the user store; a name that could change the address dialled is refused.
FocusScope {
    id: domainPage

    // The conference domain's directory entry; its screen name is the domain.
    required property var conferenceDomain
    readonly property bool canCall: !Manager.callService.isInCall
                                    && Manager.contactService.isConferenceName(nameField.textContent)

    function call(withVideo) {
        const contact = Manager.contactService.createDomainContact(conferenceDomain, nameField.textContent)
        if (contact === null) {
            console.warn("No conference endpoint for the typed name")
            return
        }
        Manager.callService.startCall(contact, withVideo)
    }

    SearchInput {
        id: nameField

        objectName: "conferenceName"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: domainLabel.left
        anchors.margins: 20
        height: 44
        focus: true
        showSearchIcon: false
        hintText: qsTr("conference name")
    }

    Text {
        id: domainLabel

        objectName: "domainLabel"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: nameField.verticalCenter
        text: "@" + domainPage.conferenceDomain.screenName
        textFormat: Text.PlainText
        color: Theme.defaultColor
        font.pixelSize: Theme.textSize16
    }

    Row {
        anchors.top: nameField.bottom
        anchors.topMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20

        Repeater {
            model: [
                {name: "callButton", text: qsTr("Call"), icon: "../../images/call.svg", video: false},
                {name: "videoCallButton", text: qsTr("Call with video"), icon: "../../images/videocam-on.svg", video: true}
            ]

            ButtonPrimary {
                required property var modelData

                objectName: modelData.name
                width: 140
                font.pixelSize: 12
                text: modelData.text
                icon.source: modelData.icon
                enabled: domainPage.canCall
                onClicked: domainPage.call(modelData.video)
            }
        }
    }
}
