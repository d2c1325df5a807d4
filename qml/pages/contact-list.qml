import QtQuick
import Tavimo
import ContactType
import ".."
import "../components"

// The people of one department, of every company whose department has this name, narrowed
// by a letter or by a typed text (the letter stays highlighted while a text is typed).
FocusScope {
    id: contactListsRoot

    required property string companyName
    required property string departmentName
    readonly property int contactType: ContactType.CONTACT_TYPE

    objectName: "contactListsRoot"

    ContactModel {
        id: contactModel
        list: Manager.contactService.contactList
    }

    ContactSortFilterProxyModel {
        id: proxyModel
        sourceModel: contactModel
        departmentFilter: contactListsRoot.departmentName
        sortRole: ContactModel.ScreenNameRole
    }

    // A letter lists the names it begins, a typed text those that contain it.
    LiteralSearchProxyModel {
        id: nameFilter
        sourceModel: proxyModel
        roleName: "screenName"
    }

    SearchInput {
        id: search
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        height: 44
        focus: true
        onTextChanged: text => {
            nameFilter.atStart = false
            nameFilter.searchText = text
        }
    }

    AlphabetSelector {
        id: letters
        anchors.top: search.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        height: implicitHeight
        contactType: contactListsRoot.contactType
        list: Manager.contactService.contactList
        departmentName: contactListsRoot.departmentName
        onSortChanged: sort => {
            search.clear()
            nameFilter.atStart = true
            nameFilter.searchText = sort
        }
    }

    ListView {
        id: list
        objectName: "departmentContactsList"
        anchors.top: letters.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        spacing: 16
        clip: true
        model: nameFilter

        delegate: ContactItem {
            required property int index
            required property var model

            objectName: "contact_" + index
            contactModel: model
            width: list.width - 40
        }
    }
}
