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
    property var regex: NameFilters.initial("")

    objectName: "contactListsRoot"
    // A binding would hand the proxy the script's expression object, which it does not take.
    onRegexChanged: proxyModel.filterRegularExpression = regex
    Component.onCompleted: proxyModel.filterRegularExpression = regex

    ContactModel {
        id: contactModel
        list: Manager.contactService.contactList
    }

    ContactSortFilterProxyModel {
        id: proxyModel
        sourceModel: contactModel
        departmentFilter: contactListsRoot.departmentName
        sortRole: ContactModel.ScreenNameRole
        filterRole: ContactModel.ScreenNameRole
    }

    SearchInput {
        id: search
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        height: 44
        focus: true
        onTextChanged: text => contactListsRoot.regex = NameFilters.containing(text)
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
            contactListsRoot.regex = NameFilters.initial(sort)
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
        model: proxyModel

        delegate: ContactItem {
            required property int index
            required property var model

            objectName: "contact_" + index
            contactModel: model
            width: list.width - 40
        }
    }
}
