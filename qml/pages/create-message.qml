import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import PageTag
import ContactType
import Tavimo
import "."
import ".."
import "../components"

// Where the user picks the people (or the one team) of a new conversation or call. In Message
// mode it lists the rooms that already hold exactly them, opens the best of them ("Open") or
// makes a room ("Create" / "Create new", a group room with a title from the title dialog); in
// Call mode it calls them and goes to the overview. The people and teams below are filtered
// by the typed text, taken literally and without regard to case.
FocusScope {
    id: createMessageRoot
    objectName: "createMessageRoot"

    enum Mode { Message, Call }

    property var pageTag: PageTag.Favorites
    readonly property int mode: pageTag === PageTag.NewMessage ? CreateMessage.Mode.Message
                                                               : CreateMessage.Mode.Call
    property var payload: []
    property var roomFilter
    property string searchText
    readonly property var selectedIds: contactSearchInput.selectedRecipients.map(record => record.id)
    readonly property bool existingShown: (roomFilter?.rooms?.length ?? 0) > 0
    readonly property bool canVideoCall: Manager.callService?.canMakeVideoCall() ?? false
    readonly property bool inCall: Manager.callService?.isInCall ?? false
    // Why the room about to be made would be refused; empty when it would not.
    property string problem

    // A team stands alone: it is never combined with people or another team.
    function contactClicked(row) {
        const selected = contactSearchInput.selectedRecipients
        if (row.type === ContactType.TEAM_TYPE) {
            if (selected.length === 0)
                contactSearchInput.addRecipient(row)
            else
                messageDialog.open()
        } else if (row.type === ContactType.CONTACT_TYPE) {
            if (selected.length > 0 && selected[0].type === ContactType.TEAM_TYPE)
                messageDialog.open()
            else
                contactSearchInput.addRecipient(row)
        }
    }

    function openExisting() {
        const best = Manager.roomService.selectBestRoom(roomFilter.rooms)
        console.log("Opening " + best?.roomId)
        Manager.router.OpenRoom(Manager.roomService.getRoom(best?.roomId ?? ""))
    }

    function create(withVideo) {
        if (mode === CreateMessage.Mode.Call) {
            Manager.callService.startGroupCall(selectedIds, withVideo === true)
            Manager.router.OpenOverview()
        } else if (!Manager.roomService.canCreateNewDMRoom(selectedIds)) {
            subjectDialog.open()
        } else {
            makeRoom("")
        }
    }

    // Opens the made room, or says why none was made.
    function makeRoom(title) {
        problem = Manager.roomService.roomCreationProblem(selectedIds, title)
        if (problem !== "")
            return false
        const room = Manager.roomService.createRoomFromParticipants(selectedIds, title)
        if (room === null) {
            problem = qsTr("The room could not be made.")
            return false
        }
        Manager.router.OpenRoom(room)
        return true
    }

    // Whatever held the keys before, the user types the names here once the page is in.
    StackView.onActivated: contactSearchInput.forceActiveFocus()

    Component.onCompleted: {
        for (const row of payload)
            contactClicked(row)
        payload = []
        if (mode === CreateMessage.Mode.Message) {
            roomFilter = Manager.roomService.getRoomFilter()
            roomFilter.setParticipants(selectedIds)
        }
    }

    ContactSearchInput {
        id: contactSearchInput
        objectName: "contactSearchInput"
        x: 20
        y: 20
        width: 540
        maxSelected: 999999
        focus: true
        onTextChanged: text => createMessageRoot.searchText = text
        onRecipientsChanged: {
            createMessageRoot.problem = ""
            createMessageRoot.roomFilter?.setParticipants(createMessageRoot.selectedIds)
        }
    }

    Row {
        objectName: "buttonRow"
        anchors.left: contactSearchInput.right
        anchors.leftMargin: 24
        anchors.top: contactSearchInput.top
        height: contactSearchInput.height
        spacing: 16

        ButtonPrimary {
            id: openExistingButton
            objectName: "openExistingButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: createMessageRoot.existingShown
            text: qsTr("Open")
            onClicked: createMessageRoot.openExisting()
        }

        ButtonPrimary {
            id: createButton
            objectName: "createButton"
            anchors.verticalCenter: parent.verticalCenter
            text: createMessageRoot.mode === CreateMessage.Mode.Call ? qsTr("Call")
                  : createMessageRoot.existingShown ? qsTr("Create new") : qsTr("Create")
            enabled: createMessageRoot.selectedIds.length > 0
                     && (createMessageRoot.mode === CreateMessage.Mode.Message || !createMessageRoot.inCall)
            onClicked: createMessageRoot.create()
        }

        ButtonPrimary {
            id: createVideoButton
            objectName: "createVideoButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: createMessageRoot.mode === CreateMessage.Mode.Call && createMessageRoot.canVideoCall
            text: qsTr("Video call")
            enabled: createMessageRoot.selectedIds.length === 1 && !createMessageRoot.inCall
            onClicked: createMessageRoot.create(true)
        }
    }

    Text {
        id: problemLine
        objectName: "problemLine"
        anchors.left: contactSearchInput.left
        anchors.top: contactSearchInput.bottom
        anchors.topMargin: visible ? 8 : 0
        width: createMessageRoot.width - 40
        height: visible ? implicitHeight : 0
        visible: createMessageRoot.problem !== ""
        text: createMessageRoot.problem
        color: Theme.errorColor
    }

    Item {
        id: existingChats
        objectName: "existingChats"
        anchors.top: problemLine.bottom
        anchors.left: contactSearchInput.left
        width: createMessageRoot.width
        visible: createMessageRoot.existingShown
        height: visible ? existingHeader.height + 24 + existingFlow.height + 20 : 0

        CopyableText {
            id: existingHeader
            y: 24
            text: qsTr("EXISTING MESSAGES")
            font.bold: true
        }

        Flow {
            id: existingFlow
            anchors.top: existingHeader.bottom
            anchors.topMargin: 20
            width: existingChats.width
            spacing: 10

            Repeater {
                model: createMessageRoot.roomFilter?.rooms ?? []

                ExisitingChatSearchResult {
                    required property var modelData
                    required property int index
                    objectName: "existingChat_" + index
                    room: modelData
                }
            }
        }
    }

    component ColumnHeader: Rectangle {
        property alias text: headerText.text
        height: 32
        radius: 3
        color: Theme.activeColor

        Text {
            id: headerText
            anchors.centerIn: parent
            font.bold: true
            color: Theme.white
        }
    }

    ColumnHeader {
        id: contactsHeader
        anchors.top: existingChats.bottom
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.horizontalCenter
        anchors.rightMargin: 10
        text: qsTr("Contacts")
    }

    ColumnHeader {
        id: teamsHeader
        anchors.top: contactsHeader.top
        anchors.left: parent.horizontalCenter
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 20
        text: qsTr("Teams")
    }

    component PhoneBookList: ListView {
        id: phoneBook
        property var list
        property Component row
        anchors.topMargin: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        spacing: 16
        clip: true
        model: RoleSortProxyModel {
            roleName: "screenName"
            sourceModel: LiteralSearchProxyModel {
                roleName: "screenName"
                searchText: createMessageRoot.searchText
                sourceModel: ContactModel {
                    list: phoneBook.list
                }
            }
        }
    }

    PhoneBookList {
        id: contactList
        objectName: "contactList"
        anchors.top: contactsHeader.bottom
        anchors.left: contactsHeader.left
        anchors.right: contactsHeader.right
        list: Manager.contactService?.contactList ?? null

        delegate: ContactItem {
            id: person
            required property var model
            required property int index
            objectName: "contact_" + index
            contactModel: model
            width: contactList.width - 40

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: createMessageRoot.contactClicked(person.model)
            }
        }
    }

    PhoneBookList {
        id: teamList
        objectName: "teamList"
        anchors.top: teamsHeader.bottom
        anchors.left: teamsHeader.left
        anchors.right: teamsHeader.right
        list: Manager.contactService?.teamList ?? null

        delegate: TeamItem {
            id: team
            required property var model
            required property int index
            objectName: "team_" + index
            contactModel: model
            width: teamList.width - 40

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: createMessageRoot.contactClicked(team.model)
            }
        }
    }

    MessageDialog {
        id: messageDialog
        objectName: "messageDialog"
        text: qsTr("A team cannot be combined with other contacts.")
    }

    Dialog {
        id: subjectDialog
        objectName: "subjectDialog"
        modal: true
        width: 280
        anchors.centerIn: parent
        standardButtons: Dialog.Ok | Dialog.Cancel

        Component.onCompleted: {
            standardButton(Dialog.Ok).objectName = "subjectDialogButtonOk"
            standardButton(Dialog.Cancel).objectName = "subjectDialogButtonCancel"
        }
        onOpened: {
            standardButton(Dialog.Ok).enabled = subjectName.text.length > 0
            subjectName.forceActiveFocus()
        }
        onAccepted: createMessageRoot.makeRoom(subjectName.text)
        onClosed: subjectName.text = ""

        Column {
            width: parent.width
            spacing: 16

            Text {
                width: parent.width
                text: qsTr("A conversation title is required")
                font.bold: true
                wrapMode: Text.Wrap
            }

            TextField {
                id: subjectName
                objectName: "createMessageSubjectNameText"
                width: parent.width
                focus: true
                background: Rectangle {
                    color: Theme.white
                    border.width: 1
                    border.color: Theme.black
                }
                onTextChanged: subjectDialog.standardButton(Dialog.Ok).enabled = text.length > 0
                Keys.onReturnPressed: event => subjectName.acceptIfAllowed(event)
                Keys.onEnterPressed: event => subjectName.acceptIfAllowed(event)

                function acceptIfAllowed(event) {
                    event.accepted = true
                    if (subjectDialog.standardButton(Dialog.Ok).enabled)
                        subjectDialog.accept()
                }
            }
        }
    }
}
