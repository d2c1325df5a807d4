import QtQuick
import Tavimo
import PageType
import ".."
import "../components"

// The departments of one company, narrowed by a letter or by a typed text; a department
// opens the list of its people. When the company leaves the phone book the router's stack goes
// back to below the company's page: its rows would be those of a company that no longer
// exists, and the pages opened from them came through it.
Item {
    id: departmentList

    required property string companyName
    required property int contactType
    readonly property var departments: Manager.contactService.getDepartments(companyName)

    // Back to the page below the company's, with whatever was opened from it.
    function leaveWhenTheCompanyIsGone() {
        if (Manager.contactService.getCompany(companyName) !== null)
            return
        const stack = Manager.router.roomStack
        for (let index = stack.length - 1; index > 0; --index) {
            const page = stack.at(index)
            if (page.pageType === PageType.Company && page.companyName === companyName) {
                Manager.router.PopPage(stack.length - index)
                return
            }
        }
    }

    objectName: "department-list"

    Connections {
        target: Manager.contactService.companyList

        function onListUpdated() {
            departmentList.leaveWhenTheCompanyIsGone()
        }
    }

    ContactModel {
        id: contactModel
        list: departmentList.departments
    }

    ContactSortFilterProxyModel {
        id: proxyModel
        sourceModel: contactModel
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
            letters.resetIndex()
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
        contactType: departmentList.contactType
        list: departmentList.departments
        onSortChanged: sort => {
            search.clear()
            nameFilter.atStart = true
            nameFilter.searchText = sort
        }
    }

    ListView {
        id: list
        objectName: "departmentsList"
        anchors.top: letters.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        spacing: 16
        clip: true
        model: nameFilter

        delegate: DepartmentItem {
            required property int index
            required property var model

            objectName: "department_" + index
            contactModel: model
            companyName: departmentList.companyName
        }
    }
}
