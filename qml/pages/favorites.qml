import QtQuick
import QtQuick.Controls
import Tavimo
import PageTag
import ContactType
import "../components"

// The user's favourites, or the organisation's conferences (their participants and domains
// together), by name, narrowed by a letter or by a typed text, which exclude each other.
// Both match without regard to case, so a name written in lower case is listed under its
// letter's tile. A domain opens its conference call page, anyone else their own page.
FocusScope {
    id: favoritesPage

    // The router outlet hands over the tag of the menu entry: it fixes the mode.
    property int pageTag: PageTag.Favorites
    readonly property bool isFavorite: pageTag === PageTag.Favorites
    readonly property var entries: isFavorite ? Manager.contactService.favoriteList
                                              : Manager.contactService.conferenceList

    // A typed text lists the names that hold it anywhere.
    function search(text) {
        nameFilter.atStart = false
        nameFilter.searchText = text
    }

    objectName: "favoritesPage"

    ContactModel {
        id: contactModel
        list: favoritesPage.entries
    }

    ContactSortFilterProxyModel {
        id: proxyModel
        sourceModel: contactModel
        sortRole: ContactModel.ScreenNameRole
    }

    LiteralSearchProxyModel {
        id: nameFilter
        sourceModel: proxyModel
        roleName: "screenName"
    }

    SearchInput {
        id: searchField
        objectName: "favoritesSearch"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        height: 44
        focus: true
        hintText: favoritesPage.isFavorite ? qsTr("Search your favorites") : qsTr("Search conferences")
        onTextChanged: text => {
            letters.resetIndex()
            favoritesPage.search(text)
        }
    }

    AlphabetSelector {
        id: letters
        anchors.top: searchField.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 20
        height: implicitHeight
        contactType: favoritesPage.isFavorite ? ContactType.FAVORITE_TYPE : ContactType.CONFERENCE_TYPE
        list: favoritesPage.entries
        onSortChanged: sort => {
            searchField.clear()
            nameFilter.atStart = true
            nameFilter.searchText = sort
        }
    }

    ListView {
        id: list
        objectName: "favoritesList"
        anchors.top: letters.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        spacing: 16
        clip: true
        model: nameFilter
        ScrollBar.vertical: ScrollBar {}

        delegate: ContactItem {
            required property int index
            required property var model

            objectName: "contact_" + index
            contactModel: model
            width: list.width
        }
    }
}
