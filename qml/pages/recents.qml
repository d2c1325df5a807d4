import QtQuick
import Tavimo
import "../components"

// The recent calls, newest first, under one divider per local day, narrowed by a typed
// name taken literally. A one-to-one call opens the other party's page, a group call the
// history of that call.
FocusScope {
    id: recentsPage

    // A row's page: the group call's history, or the other party's page where the call has
    // one; a one-to-one call without a party opens nothing.
    function open(row) {
        if (row.isGroupCall) {
            Manager.router.PushHistoricGroupCall(row.groupCallData)
        } else if (row.contactId === "") {
            console.warn("A recent call without the other party's id opens no page")
        } else {
            Manager.router.PushContact(Manager.contactService.getContact(row.contactId))
        }
    }

    SearchInput {
        id: searchField

        objectName: "recentsSearch"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        height: 44
        focus: true
        hintText: qsTr("Search recent contacts")
        onTextChanged: text => proxyModel.searchText = text
    }

    CallHistoryModel {
        id: callModel

        list: Manager.contactService.callHistory
    }

    CallListSortFilterProxyModel {
        id: proxyModel

        sourceModel: callModel
    }

    ListView {
        id: list

        objectName: "recentsList"
        anchors.top: searchField.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        clip: true
        spacing: 16
        model: proxyModel
        section.property: "date"
        section.delegate: ChatDateDivider {
            required property string section

            objectName: "dayDivider"
            width: list.width
            date: new Date(Number(section))
        }

        delegate: CallHistoricEntry {
            required property int index
            required property var model

            objectName: "call_" + index
            width: list.width
            outgoingCall: model.callDirection
            normalCall: model.normalCall
            name: model.name
            start: model.start
            duration: model.duration
            onClicked: recentsPage.open(model)
        }
    }
}
