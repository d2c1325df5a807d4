import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavimo
import ".."
import "../components"

// One person of the phone book: favourite star, picture, name and title, the ways to reach
// them, company and department, and the calls had with them grouped by day. The buttons
// follow the call state and the phone book while the page is open.
Item {
    id: contactDetailsRoot

    required property string contactId
    property Contact contact: Manager.contactService.getContact(contactId)
    readonly property var history: Manager.contactService.getCallHistory(contactId, 100)
    readonly property var callService: Manager.callService
    readonly property bool inCall: callService?.isInCall ?? false
    // Whether the phone book lets the person be called; read again with the other buttons'
    // states.
    property bool callable: Manager.contactService.canStartNewCall([contactId])

    function updateContact() {
        contact = Manager.contactService.getContact(contactId)
    }

    function updateMessageButton() {
        messageButton.enabled = Manager.contactService.canStartNewConversation(contactId)
    }

    function updateVideoCallButton() {
        videoCallButton.visible = callService?.canMakeVideoCall() ?? false
        videoCallButton.enabled = videoCallButton.visible && callButton.enabled && !inCall
    }

    function updateButtons() {
        callable = Manager.contactService.canStartNewCall([contactId])
        updateMessageButton()
        updateVideoCallButton()
    }

    function updateFavorite() {
        favoriteSelected.color = Manager.contactService.isFavorite(contactId) ? Theme.favoriteColor : Theme.grey
    }

    objectName: "contactDetailsRoot"
    onContactChanged: updateButtons()
    onInCallChanged: updateVideoCallButton()
    Component.onCompleted: {
        updateFavorite()
        updateButtons()
    }

    Connections {
        target: Manager.contactService.favoriteList

        function onListUpdated() {
            contactDetailsRoot.updateFavorite()
        }
    }

    Connections {
        target: Manager.contactService

        function onPhoneBookChanged() {
            contactDetailsRoot.updateContact()
            contactDetailsRoot.updateButtons()
        }

        function onUserUpdated() {
            contactDetailsRoot.updateContact()
            contactDetailsRoot.updateButtons()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        Text {
            id: favoriteSelected
            objectName: "favoriteSelected"
            Layout.alignment: Qt.AlignRight
            text: Icons.faStar
            font.family: Theme.faSolid
            font.styleName: "Solid"
            font.pixelSize: 14

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: Manager.contactService.toggleFavoriteUser(contactDetailsRoot.contactId)
            }
        }

        Avatar {
            objectName: "avatar"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            contactId: contactDetailsRoot.contactId
            diameter: 128
            backgroundColor: "white"
            showStatusIcon: false
        }

        CopyableText {
            objectName: "name"
            Layout.topMargin: 6
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.bold: true
            font.pixelSize: 24
            text: contactDetailsRoot.contact?.screenName ?? ""
        }

        CopyableText {
            objectName: "title"
            Layout.alignment: Qt.AlignHCenter
            font.pixelSize: 18
            text: contactDetailsRoot.contact?.title ?? ""
        }

        StatusInfo {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            visible: false
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 18
            spacing: 20

            ButtonPrimary {
                id: callButton
                objectName: "callButton"
                Layout.preferredWidth: 140
                font.pixelSize: 12
                icon.source: "/images/call.svg"
                text: contactDetailsRoot.inCall ? qsTr("Invite to call") : qsTr("Call")
                enabled: contactDetailsRoot.callable
                    && (contactDetailsRoot.callService?.activeCall?.canAddNewParticipant ?? true)
                onEnabledChanged: contactDetailsRoot.updateVideoCallButton()
                onClicked: {
                    if (contactDetailsRoot.inCall)
                        contactDetailsRoot.callService.inviteToCall([contactDetailsRoot.contactId])
                    else
                        contactDetailsRoot.callService.startCall(contactDetailsRoot.contactId)
                }
            }

            ButtonPrimary {
                id: messageButton
                objectName: "messageButton"
                Layout.preferredWidth: 140
                font.pixelSize: 12
                icon.source: "/images/message.svg"
                text: qsTr("Message")
                onClicked: Manager.router.OpenRoom(Manager.roomService.getRoomForContact(contactDetailsRoot.contact))
            }

            ButtonPrimary {
                id: videoCallButton
                objectName: "videoCallButton"
                Layout.preferredWidth: 140
                font.pixelSize: 12
                icon.source: "/images/video.svg"
                text: qsTr("Video call")
                onClicked: contactDetailsRoot.callService.startCall(contactDetailsRoot.contactId, true)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.grey
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.bottomMargin: 10
            spacing: 0

            Text {
                font.bold: true
                text: qsTr("Information")
            }

            RowLayout {
                id: information
                Layout.topMargin: 10
                Layout.fillWidth: true
                spacing: 2

                Repeater {
                    model: [
                        {caption: qsTr("Company"), value: contactDetailsRoot.contact?.company ?? "",
                            name: "company"},
                        {caption: qsTr("Department"), value: contactDetailsRoot.contact?.department ?? "",
                            name: "department"}
                    ]

                    ColumnLayout {
                        required property var modelData

                        Layout.preferredWidth: information.width / 4
                        Layout.alignment: Qt.AlignTop
                        spacing: 4

                        CopyableText {
                            Layout.fillWidth: true
                            font.pixelSize: Theme.smallHeader
                            wrapMode: Text.Wrap
                            text: modelData.caption
                        }

                        CopyableText {
                            objectName: modelData.name
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: modelData.value
                        }
                    }
                }
            }
        }

        Item {
            id: historyBlock
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 16
            Layout.bottomMargin: 10

            readonly property bool empty: (contactDetailsRoot.history?.items.length ?? 0) === 0

            Text {
                id: historyHeading
                font.bold: true
                text: qsTr("History")
            }

            Rectangle {
                id: noCallsLine
                anchors.top: historyHeading.bottom
                anchors.topMargin: 8
                width: parent.width
                height: 1
                color: Theme.grey
                visible: historyBlock.empty
            }

            Text {
                id: noCalls
                objectName: "noCalls"
                anchors.top: noCallsLine.bottom
                anchors.topMargin: 8
                width: parent.width
                visible: historyBlock.empty
                text: qsTr("No calls")
            }

            ListView {
                id: callList
                objectName: "callHistoryList"
                anchors.top: historyHeading.bottom
                anchors.topMargin: 8
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                spacing: 16
                clip: true
                model: contactDetailsRoot.history?.items ?? 0
                ScrollBar.vertical: ScrollBar {
                    parent: historyBlock
                    x: historyBlock.width - width
                    y: callList.y
                    height: callList.height
                }

                delegate: Loader {
                    id: historyRow

                    required property int index
                    required property var modelData

                    width: callList.width
                    sourceComponent: modelData.type === "header" ? dayHeader : callRow

                    Component {
                        id: dayHeader

                        ChatDateDivider {
                            objectName: "historyHeader_" + historyRow.index
                            width: historyRow.width
                            date: new Date(historyRow.modelData.start)
                        }
                    }

                    Component {
                        id: callRow

                        CallHistory {
                            objectName: "historyCall_" + historyRow.index
                            width: historyRow.width
                            modelData: historyRow.modelData
                        }
                    }
                }
            }
        }
    }
}
