import QtQuick
import Tavimo
import ".."
import "../components"

// The panel in which the user picks people to add to a room or a call: a title, the recipient
// field, the host's rows sorted by name and filtered by the typed text, CANCEL and INVITE. It
// hands the picked ids to its host, which acts on them and closes its popup. INVITE stays off
// while nobody is picked or more are picked than may still be added (maxSelected below 1: the
// room is full).
Item {
    id: panel

    required property var model
    required property string headerText
    property int maxSelected: 1

    signal close()
    signal selected(var ids)

    function canInvite(count) {
        return count >= 1 && count <= maxSelected
    }

    function clear() {
        recipients.clear()
        close()
    }

    // Nothing in the panel takes the keyboard focus until the user clicks into the search.
    Item {
        anchors.fill: parent

        Text {
            id: title
            objectName: "title"
            x: 10
            y: 15
            text: panel.headerText
            font.bold: true
        }

        ContactSearchInput {
            id: recipients
            objectName: "recipients"
            anchors.top: title.bottom
            anchors.topMargin: 20
            x: 20
            width: parent.width - 40
            maxSelected: panel.maxSelected
            onTextChanged: text => search.searchText = text
        }

        ListView {
            id: list
            objectName: "contactList"
            anchors.top: recipients.bottom
            anchors.bottom: buttons.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 20
            spacing: 16
            clip: true
            model: RoleSortProxyModel {
                roleName: "screenName"
                sourceModel: LiteralSearchProxyModel {
                    id: search
                    roleName: "screenName"
                    sourceModel: panel.model
                }
            }

            delegate: ContactItem {
                id: row
                required property var model
                required property int index
                objectName: "contact_" + index
                contactModel: model
                width: list.width - 40

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: recipients.addRecipient(row.model)
                }
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 15
            spacing: 15

            ButtonSecondary {
                objectName: "cancelButton"
                width: 100
                height: 44
                text: qsTr("CANCEL")
                onClicked: panel.close()
            }

            ButtonPrimary {
                id: invite
                objectName: "inviteButton"
                width: 100
                height: 44
                text: qsTr("INVITE")
                enabled: panel.canInvite(recipients.selectedRecipients.length)
                onClicked: panel.selected(recipients.selectedRecipients.map(record => record.id))
            }
        }
    }
}
