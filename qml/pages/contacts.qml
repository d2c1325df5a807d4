import QtQuick
import QtQuick.Controls
import Tavimo
import ContactType
import ".."
import "../components"

// The organisation's phone book: persons, teams or companies by tab, narrowed by a letter or
// by a typed text; a row opens its entry's page. A letter and a text exclude each other.
FocusScope {
    id: contactsRoot

    // The router outlet hands every stateless page its tag.
    property int pageTag
    property int contactType: ContactType.CONTACT_TYPE

    readonly property var tabs: [
        {title: qsTr("Contacts"), type: ContactType.CONTACT_TYPE, list: Manager.contactService.contactList},
        {title: qsTr("Teams"), type: ContactType.TEAM_TYPE, list: Manager.contactService.teamList},
        {title: qsTr("Organization"), type: ContactType.COMPANY_TYPE, list: Manager.contactService.companyList}
    ]

    function showTab(index) {
        console.log("new contacts index = " + index)
        search.forceActiveFocus()
        // The kind first: the letter row resets itself (and so empties the search) before it
        // indexes the new list.
        contactType = tabs[index].type
        contactModel.list = tabs[index].list
        letters.list = tabs[index].list
        nameFilter.searchText = ""
    }

    objectName: "contactsRoot"

    ContactModel {
        id: contactModel
    }

    ContactSortFilterProxyModel {
        id: proxyModel
        sourceModel: contactModel
        sortRole: ContactModel.ScreenNameRole
    }

    // A letter lists the names it begins; a typed text searches them loosely instead.
    LiteralSearchProxyModel {
        id: nameFilter
        sourceModel: proxyModel
        roleName: "screenName"
        atStart: true
    }

    FuzzySearchProxyModel {
        id: fuzzyModel
        sourceModel: nameFilter
        filterRole: ContactModel.ScreenNameRole
        query: search.textContent
    }

    SearchInput {
        id: search
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        height: 44
        focus: true
        onTextChanged: {
            letters.resetIndex()
            nameFilter.searchText = ""
        }
    }

    ModelTabBar {
        id: tabBar
        objectName: "tabBar"
        anchors.top: search.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        model: contactsRoot.tabs.map(tab => tab.title)
        // Also when it selects its first tab as it is built.
        onCurrentIndexChanged: contactsRoot.showTab(currentIndex)
    }

    AlphabetSelector {
        id: letters
        anchors.top: tabBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        height: implicitHeight
        contactType: contactsRoot.contactType
        onSortChanged: sort => {
            search.clear()
            nameFilter.searchText = sort
        }
    }

    ListView {
        id: list
        objectName: "contactsList"
        anchors.top: letters.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        spacing: 16
        clip: true
        model: fuzzyModel

        delegate: Loader {
            id: row

            required property int index
            required property var model
            required property int type

            sourceComponent: type === ContactType.TEAM_TYPE ? teamRow
                : type === ContactType.COMPANY_TYPE ? companyRow : contactRow

            Component {
                id: contactRow

                ContactItem {
                    objectName: "contact_" + row.index
                    contactModel: row.model
                    width: list.width - 40
                }
            }

            Component {
                id: teamRow

                TeamItem {
                    objectName: "team_" + row.index
                    contactModel: row.model
                    width: list.width - 40
                }
            }

            Component {
                id: companyRow

                CompanyItem {
                    objectName: "company_" + row.index
                    contactModel: row.model
                    width: list.width - 40
                }
            }
        }
    }
}
