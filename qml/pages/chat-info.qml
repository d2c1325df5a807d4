import QtQuick
import QtQuick.Controls
import Tavimo
import ".."
import "../components"

// The room information panel beside the open room: the room's name with its editor, the
// favourite pin, the members (with their administration where the room allows it), the
// invite and promote panel, and "Delete room". Actions go at once to the room service, which
// acts on the open room. A rename waits for its own room's outcome: a refusal, or no answer
// within subjectAnswerTimeout, returns the editor with the typed name and an error line.
Item {
    id: chatInfoRoot

    required property var room
    property string state: "ready"
    property bool leftSideClose: Qt.platform.os === "osx"
    property int maxRoomMembers: Manager.maxRoomMembers
    readonly property int maxAdditionalMembers: Math.max(0, maxRoomMembers - (room?.members?.count ?? 0))
    property int subjectAnswerTimeout: 30000
    property string subjectError
    readonly property var roomService: Manager.roomService ?? null

    signal close()

    onMaxAdditionalMembersChanged: console.log("maxAdditionalMembers = " + maxAdditionalMembers)

    function changeSubjectClicked() {
        if (state === "ready") {
            roomSubjectEdit.text = room?.subject ?? ""
            subjectError = ""
            state = "editing"
            roomSubjectEdit.forceActiveFocus()
        } else if (state === "editing") {
            if (roomSubjectEdit.text === (room?.subject ?? "")) {
                state = "ready"
                return
            }
            subjectError = ""
            state = "waiting"
            Manager.roomService.changeSubject(roomSubjectEdit.text)
        }
    }

    // Only the outcome of this room's rename ends the wait.
    function subjectChangedFinished(roomId, success) {
        if (state !== "waiting" || roomId !== room?.roomId)
            return
        if (success)
            finishWaiting("ready", "")
        else
            finishWaiting("editing", qsTr("The room name could not be changed."))
    }

    function finishWaiting(nextState, error) {
        subjectError = error
        state = nextState
        if (nextState === "editing")
            roomSubjectEdit.forceActiveFocus()
    }

    function toggleFavorite() {
        room.isFavorite = !room.isFavorite
    }

    function isFavorite() {
        return room?.isFavorite ?? false
    }

    function resetPopUp() {
        addParticipantPopUp.close()
    }

    function openPopup(addingAdmins) {
        console.log(addingAdmins ? "Admin" : "Member")
        addParticipantPopUp.addingAdmins = addingAdmins
        addParticipantPopUp.open()
    }

    // Promotes the members of these ids who are not administrators yet, in the order of the
    // ids. Each is looked up among the room's members: an id that names none of them is passed
    // over (the phone book would stand in an "Unknown Name" for any id).
    function promote(ids) {
        console.log("Promoting " + JSON.stringify(ids))
        const candidates = new Map()
        for (let row = 0; row < nonAdminMembersModel.count; ++row) {
            const index = nonAdminMembersModel.index(row, 0)
            candidates.set(nonAdminMembersModel.data(index, RoomMemberModel.IdRole),
                           nonAdminMembersModel.data(index, RoomMemberModel.DataRole))
        }
        for (const id of ids) {
            if (candidates.has(id))
                room.setIsAdmin(candidates.get(id), true)
        }
    }

    function panelSelected(ids) {
        if (addParticipantPopUp.addingAdmins)
            promote(ids)
        else
            Manager.roomService.addContactsToActiveRoom(ids)
        addContactItem.clear()
    }

    function removeClicked(contact) {
        if (adminSelect.isAdminSelected)
            room.setIsAdmin(contact, false)
        else
            Manager.roomService.removeContactFromActiveRoom(contact)
    }

    width: parent?.width ?? 0

    // The service's signal begins with a capital letter, which a Connections handler cannot
    // name in this Qt: it is connected by hand for the page's lifetime.
    Component.onCompleted: roomService?.SubjectChangedFinished.connect(subjectChangedFinished)
    Component.onDestruction: roomService?.SubjectChangedFinished.disconnect(subjectChangedFinished)

    // Runs exactly while a rename waits for its outcome.
    Timer {
        id: subjectAnswer
        interval: chatInfoRoot.subjectAnswerTimeout
        running: chatInfoRoot.state === "waiting"
        onTriggered: chatInfoRoot.finishWaiting("editing", qsTr("The room name could not be changed."))
    }

    Column {
        id: chatInfoContent
        objectName: "chatInfoContent"
        anchors.top: parent.top
        anchors.topMargin: 15
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        spacing: 15

        Item {
            id: infoItem
            objectName: "infoItem"
            width: parent.width
            height: 36

            RoundRectangle {
                id: closeButton
                objectName: "closeButton"
                width: 36
                height: 36
                color: Theme.defaultColor
                x: chatInfoRoot.leftSideClose ? 20 : parent.width - width - 20

                Image {
                    anchors.centerIn: parent
                    sourceSize.width: 24
                    source: "../../images/close.svg"
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: chatInfoRoot.close()
                }
            }

            CopyableText {
                id: infoTitle
                objectName: "infoTitle"
                x: chatInfoRoot.leftSideClose ? closeButton.x + closeButton.width + 16 : 0
                anchors.verticalCenter: closeButton.verticalCenter
                text: qsTr("Info")
                font.bold: true
            }

            Text {
                id: favoriteSelected
                objectName: "favoriteSelected"
                x: chatInfoRoot.leftSideClose ? parent.width - width - 20 : infoTitle.x + infoTitle.width + 20
                anchors.verticalCenter: closeButton.verticalCenter
                text: Icons.faThumbtack
                font.family: Theme.faSolid
                font.styleName: "Solid"
                font.pixelSize: 14
                color: chatInfoRoot.isFavorite() ? Theme.activeColor : Theme.grey

                MouseArea {
                    anchors.fill: parent
                    enabled: chatInfoRoot.room !== null
                    cursorShape: Qt.PointingHandCursor
                    onClicked: chatInfoRoot.toggleFavorite()
                }
            }
        }

        Rectangle {
            objectName: "divider"
            x: -20
            width: parent.width + 40
            height: 1
            color: Theme.greyLight
        }

        Item {
            id: roomNameControls
            objectName: "roomNameControls"
            width: parent.width
            height: childrenRect.height

            CopyableText {
                id: roomSubjectHeader
                objectName: "roomSubjectHeader"
                y: 9
                text: qsTr("Room name")
                font.bold: true
            }

            CopyableText {
                id: roomSubjectText
                objectName: "roomSubjectText"
                anchors.top: roomSubjectHeader.bottom
                anchors.topMargin: 12
                text: chatInfoRoot.room?.subject ?? ""
                visible: chatInfoRoot.state === "ready"
            }

            RoundRectangle {
                id: roomSubjectEditItem
                objectName: "roomSubjectEditItem"
                anchors.top: roomSubjectText.top
                anchors.left: parent.left
                anchors.right: changeSubjectButton.left
                anchors.rightMargin: 20
                height: roomSubjectText.height
                visible: chatInfoRoot.state !== "ready"
                enabled: chatInfoRoot.state === "editing"
                border.width: 1
                border.color: enabled ? Theme.black : Theme.grey

                TextInput {
                    id: roomSubjectEdit
                    objectName: "roomSubjectEdit"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: 4
                    anchors.verticalCenter: parent.verticalCenter
                    clip: true
                    selectByMouse: true
                    font.pixelSize: roomSubjectText.font.pixelSize
                    color: roomSubjectEditItem.enabled ? Theme.black : Theme.grey
                    Keys.onReturnPressed: chatInfoRoot.changeSubjectClicked()
                    Keys.onEnterPressed: chatInfoRoot.changeSubjectClicked()

                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.NoButton
                        cursorShape: Qt.IBeamCursor
                    }
                }
            }

            Text {
                id: changeSubjectButton
                objectName: "changeSubjectButton"
                anchors.right: parent.right
                anchors.verticalCenter: roomSubjectText.verticalCenter
                visible: chatInfoRoot.room?.isSubjectEditable ?? false
                enabled: chatInfoRoot.state !== "waiting"
                text: chatInfoRoot.state === "ready" ? qsTr("EDIT")
                      : chatInfoRoot.state === "editing" ? qsTr("SAVE") : qsTr("UPDATING...")
                color: enabled ? Theme.iconColor : Theme.grey
                font.bold: true

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: chatInfoRoot.changeSubjectClicked()
                }
            }

            // The line takes no room while there is no error. Its height follows the text from
            // outside: a text whose own height is bound to its implicit height lays itself out
            // again as that height changes, a binding loop.
            Item {
                anchors.top: roomSubjectText.bottom
                anchors.topMargin: 6
                width: parent.width
                height: subjectErrorLine.visible ? subjectErrorLine.implicitHeight : 0

                Text {
                    id: subjectErrorLine
                    objectName: "subjectError"
                    width: parent.width
                    visible: chatInfoRoot.subjectError !== ""
                    text: chatInfoRoot.subjectError
                    color: Theme.errorColor
                }
            }
        }

        Item {
            id: roomMemberControls
            objectName: "roomMemberControls"
            width: parent.width
            height: childrenRect.height

            readonly property bool adminUi: chatInfoRoot.room?.displayAdminUi ?? false
            readonly property bool memberListEditable: chatInfoRoot.room?.isMemberListEditable ?? false

            Item {
                id: spacer
                width: 1
                height: 32
            }

            CopyableText {
                objectName: "membersHeader"
                anchors.top: spacer.bottom
                anchors.topMargin: 10
                text: qsTr("Members")
                font.bold: true
                visible: !roomMemberControls.adminUi
            }

            ModelTabBar {
                id: adminSelect
                objectName: "adminSelect"
                readonly property bool isAdminSelected: visible && currentIndex === 1
                anchors.top: spacer.bottom
                width: parent.width
                visible: roomMemberControls.adminUi
                height: visible ? implicitHeight : 0
                model: [qsTr("Members"), qsTr("Admins")]
            }

            Text {
                id: addContactsToRoomButton
                objectName: "addContactsToRoomButton"
                anchors.right: parent.right
                anchors.top: adminSelect.visible ? adminSelect.bottom : spacer.bottom
                anchors.topMargin: 10
                visible: roomMemberControls.memberListEditable && !adminSelect.isAdminSelected
                enabled: chatInfoRoot.maxAdditionalMembers > 0
                text: qsTr("Add person to group")
                font.bold: true
                color: enabled ? Theme.iconColor : Theme.grey

                ToolTip.delay: 1000
                ToolTip.visible: addHover.containsMouse
                ToolTip.text: enabled ? qsTr("Add more people to the room")
                                      : qsTr("Room is at the maximum number of supported members")

                MouseArea {
                    id: addHover
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (addContactsToRoomButton.enabled) chatInfoRoot.openPopup(false)
                }
            }

            Text {
                id: modifyAdminsButton
                objectName: "modifyAdminsButton"
                readonly property bool canUseAdminButton: chatInfoRoot.room?.isAdminListEditable ?? false
                anchors.right: parent.right
                anchors.top: addContactsToRoomButton.top
                visible: roomMemberControls.memberListEditable && adminSelect.isAdminSelected
                text: qsTr("Modify administrators")
                font.bold: true
                color: canUseAdminButton ? Theme.activeColor : Theme.white60

                MouseArea {
                    anchors.fill: parent
                    enabled: modifyAdminsButton.canUseAdminButton
                    cursorShape: modifyAdminsButton.canUseAdminButton ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: chatInfoRoot.openPopup(true)
                }
            }
        }
    }

    RoleSortProxyModel {
        id: membersModel
        roleName: "fullname"
        sourceModel: RoleValueFilterProxyModel {
            roleName: adminSelect.isAdminSelected ? "isAdmin" : ""
            value: "admin"
            sourceModel: chatInfoRoot.room?.members ?? null
        }
    }

    RoleSortProxyModel {
        id: nonAdminMembersModel
        roleName: "fullname"
        sourceModel: RoleValueFilterProxyModel {
            roleName: "isAdmin"
            value: "admin"
            inverted: true
            sourceModel: chatInfoRoot.room?.members ?? null
        }
    }

    ContactModel {
        id: allPeopleModel
        list: Manager.contactService?.contactList ?? null
    }

    ListView {
        id: membersItem
        objectName: "membersItem"
        anchors.top: chatInfoContent.bottom
        anchors.topMargin: 28
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.bottom: deleteButton.top
        clip: true
        spacing: 24
        model: membersModel
        ScrollBar.vertical: ScrollBar {
            parent: membersItem.parent
            anchors.top: membersItem.top
            anchors.left: membersItem.right
            anchors.bottom: membersItem.bottom
        }

        delegate: ChatEditItem {
            id: memberRow
            required property var model
            required property int index
            objectName: "contact_" + index
            width: membersItem.width
            contact: model.data
            isAdmin: model.isAdmin === "admin" && roomMemberControls.adminUi
            removeButtonVisible: adminSelect.isAdminSelected ? (chatInfoRoot.room?.isAdminListEditable ?? false)
                                                            : roomMemberControls.memberListEditable
            onCloseFromInfoItem: chatInfoRoot.close()
            onRemoveItemClicked: chatInfoRoot.removeClicked(memberRow.model.data)
        }
    }

    ButtonOutline {
        id: deleteButton
        objectName: "deleteButton"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        text: qsTr("Delete room")
        visible: chatInfoRoot.room?.canLeave ?? false
        onClicked: Manager.roomService.deleteActiveRoom()
    }

    Popup {
        id: addParticipantPopUp
        objectName: "addParticipantPopUp"
        property bool addingAdmins: false
        x: 10
        y: 10
        width: chatInfoRoot.width - 20
        height: chatInfoRoot.height - 20
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: chatInfoRoot.resetPopUp()

        AddContactItem {
            id: addContactItem
            objectName: "addContactItem"
            y: 10
            width: parent.width
            height: parent.height - 10
            model: addParticipantPopUp.addingAdmins ? nonAdminMembersModel : allPeopleModel
            headerText: addParticipantPopUp.addingAdmins ? qsTr("PROMOTE TO ADMIN") : qsTr("INVITE TO ROOM")
            maxSelected: addParticipantPopUp.addingAdmins ? 99999 : chatInfoRoot.maxAdditionalMembers
            onClose: addParticipantPopUp.close()
            onSelected: ids => chatInfoRoot.panelSelected(ids)
        }
    }
}
