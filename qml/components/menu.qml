import QtQuick
import QtQuick.Window
import QtQuick.Controls
import Tavimo
import PageTag
import AppState
import ".."
import "../components"

// The left column of the ready state: the user row, the navigation entries, the room list
// with its search (Ctrl+F), the settings popup and the About window. It has no states: it is
// always 300 wide and stands on the window's colour.
Item {
    id: menu

    property var self: Manager.contactService?.self ?? null
    property var peek: Manager.router.roomStack.peek
    property var peekTag: peek?.pageTag
    property Item oldFocus: null

    function openSettings(tabIndex) {
        if (tabIndex !== undefined)
            settingsInfo.item?.setActiveTab(tabIndex)
        settingsPopup.open()
    }

    function closeSettings() {
        settingsPopup.close()
    }

    function startSearch() {
        roomListHeaderContainer.searchActive = true
        if (oldFocus === null)
            oldFocus = Window.activeFocusItem
        roomSearchText.forceActiveFocus()
        roomListSearchModel.selectedIndex = 0
    }

    function acceptSearch() {
        Manager.router.OpenRoom(roomListSearchModel.getRecord(roomListSearchModel.selectedIndex, RoomModel.DataRole)
                                ?? null)
        teardownSearch()
    }

    function teardownSearch() {
        roomListHeaderContainer.searchActive = false
        roomSearchText.focus = false
        roomSearchText.text = ""
        if (oldFocus !== null)
            oldFocus.forceActiveFocus()
        oldFocus = null
    }

    width: 300

    Popup {
        id: settingsPopup
        objectName: "settingsPopup"
        parent: menu
        x: 0
        y: 20
        width: 560
        height: menu.height - 20
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 0

        background: RoundRectangle {
            border.color: Theme.white
        }

        Rectangle {
            anchors.fill: parent

            // The settings page is its own document (the settings window's); it is loaded by
            // name so that the menu stands without it. The page fills the popup: a loader
            // without a size of its own would give it none.
            Loader {
                id: settingsInfo
                objectName: "settingsInfo"
                anchors.fill: parent
                source: "../pages/settings-page.qml"
                onLoaded: item.close.connect(menu.closeSettings) // qmllint disable
            }

            ButtonPrimary {
                id: about
                objectName: "about"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 20
                text: qsTr("About")
                onClicked: aboutPageLoader.source = "../pages/about-page.qml"
            }

            ButtonPrimary {
                id: logDirButton
                objectName: "logDirButton"
                anchors.right: about.left
                anchors.rightMargin: 20
                anchors.top: about.top
                anchors.bottom: about.bottom
                text: qsTr("Open log directory")
                onClicked: Manager.openLogDirectory()
            }

            ButtonPrimary {
                objectName: "doExportButton"
                anchors.right: logDirButton.left
                anchors.rightMargin: 20
                anchors.top: logDirButton.top
                anchors.bottom: logDirButton.bottom
                text: qsTr("Export")
                visible: Manager.features?.featureEnableMigration ?? false
                onClicked: {
                    menu.closeSettings()
                    Manager.stackAppState(AppState.CAN_MIGRATE_FROM_DEVICE)
                }
            }
        }
    }

    Loader {
        id: aboutPageLoader
        objectName: "aboutPageLoader"
        onLoaded: item.show() // qmllint disable type
    }

    Rectangle {
        id: userStatus
        objectName: "userStatus"
        x: 20
        y: 24
        width: menu.width - 20
        height: 32
        color: "transparent"

        Avatar {
            id: ownAvatar
            anchors.verticalCenter: parent.verticalCenter
            contactId: menu.self?.id ?? ""
        }

        Text {
            objectName: "ownName"
            anchors.left: ownAvatar.right
            anchors.leftMargin: 8
            anchors.right: openSettingsButton.left
            anchors.verticalCenter: parent.verticalCenter
            text: menu.self?.screenName ?? ""
            color: "white"
            font.bold: true
            font.capitalization: Font.Capitalize
        }

        ButtonIcon {
            id: openSettingsButton
            objectName: "openSettingsButton"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.top: parent.top
            sourceUrl: "../../images/settings.svg"
            iconColor: Theme.invertIcons ? Theme.white : Theme.activeColor
            toolTipText: qsTr("Settings")
            onClick: menu.openSettings(0)
        }
    }

    Column {
        id: clmMenuItems
        objectName: "clmMenuItems"
        x: 20
        y: 88
        width: menu.width - 40

        Column {
            spacing: 8

            Repeater {
                model: [
                    { label: QT_TR_NOOP("Overview"), icon: "../../images/overview.svg", tag: PageTag.Overview,
                      open: () => Manager.router.OpenOverview() },
                    { label: QT_TR_NOOP("Contacts"), icon: "../../images/contacts.svg", tag: PageTag.Contacts,
                      open: () => Manager.router.OpenContacts() },
                    { label: QT_TR_NOOP("Recents"), icon: "../../images/clock.svg", tag: PageTag.Recents,
                      open: () => Manager.router.OpenRecents() },
                    { label: QT_TR_NOOP("Favorites"), icon: "../../images/star.svg", tag: PageTag.Favorites,
                      open: () => Manager.router.OpenFavorites() },
                    { label: QT_TR_NOOP("Conferences"), icon: "../../images/conferences.svg",
                      tag: PageTag.Conferences, open: () => Manager.router.OpenConferences() },
                    { label: QT_TR_NOOP("Attachments"), icon: "../../images/search.svg", tag: PageTag.Attachments,
                      open: () => Manager.router.OpenAttachments() },
                ]

                MenuItem {
                    required property int index
                    required property var modelData

                    objectName: "menuItem_" + index
                    text: modelData.label
                    icon: modelData.icon
                    selected: menu.peekTag === modelData.tag
                    visible: modelData.tag !== PageTag.Conferences || (Manager.contactService?.hasConferences ?? false)
                    onClick: {
                        if (!selected)
                            modelData.open()
                    }
                }
            }
        }
    }

    Item {
        id: roomListHeaderContainer

        property bool searchActive: false

        objectName: "roomListHeaderContainer"
        anchors.top: clmMenuItems.bottom
        width: menu.width
        height: txtMessagesHeader.height + 40

        CopyableText {
            id: txtMessagesHeader
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Messages")
            color: "White"
            font.bold: true
        }

        ButtonIcon {
            objectName: "createMessageButton"
            anchors.right: searchButtom.left
            anchors.verticalCenter: parent.verticalCenter
            sourceUrl: "../../images/new-message.svg"
            iconColor: Theme.white
            toolTipText: qsTr("Create a chat")
            enabled: !roomListHeaderContainer.searchActive
            visible: enabled
            onClick: Manager.router.PushNewMessage()
        }

        ButtonIcon {
            id: searchButtom
            objectName: "searchButtom"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            sourceUrl: "../../images/search.svg"
            iconColor: Theme.white
            toolTipText: qsTr("Search rooms (Ctrl+F)")
            enabled: !roomListHeaderContainer.searchActive
            visible: enabled
            onClick: menu.startSearch()
        }

        RoundRectangle {
            id: roomSearchVisual
            objectName: "roomSearchVisual"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.top: parent.top
            anchors.topMargin: 10
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            width: roomListHeaderContainer.searchActive ? roomListHeaderContainer.width - 20 : height
            visible: width > height

            Behavior on width {
                NumberAnimation {
                    duration: 250
                    easing.type: Easing.Linear
                }
            }
        }

        TextInput {
            id: roomSearchText
            objectName: "roomSearchText"
            anchors.left: roomSearchVisual.left
            anchors.leftMargin: 10
            anchors.right: unSearchButton.left
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: Theme.textSize16
            color: Theme.defaultColor
            clip: true

            Keys.onPressed: event => {
                if (event.matches(StandardKey.Cancel)) {
                    menu.teardownSearch()
                    event.accepted = true
                } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                    roomListSearchModel.selectedIndex += event.key === Qt.Key_Up ? -1 : 1
                    event.accepted = true
                } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Tab) {
                    if (roomListSearchModel.rowCount() === 0) {
                        menu.teardownSearch()
                        return
                    }
                    console.log("Will insert")
                    event.accepted = true
                    menu.acceptSearch()
                }
            }
        }

        ButtonIcon {
            id: unSearchButton
            objectName: "unSearchButton"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            sourceUrl: "../../images/clear.svg"
            iconColor: Theme.defaultColor
            toolTipText: qsTr("Close Search (Esc)")
            enabled: roomListHeaderContainer.searchActive
            visible: enabled
            onClick: menu.teardownSearch()
        }
    }

    ListView {
        id: roomListModel

        property bool isMouseOver: false

        function handleContainsMouse(containsMouse) {
            isMouseOver = containsMouse
        }

        objectName: "roomListModel"
        anchors.top: roomListHeaderContainer.bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.right: parent.right
        anchors.rightMargin: 18
        clip: true
        ScrollBar.vertical: roomListScrollBar

        model: FuzzySelectSearchProxyModel {
            id: roomListSearchModel
            sourceModel: RoomModel {
                rooms: Manager.roomService?.roomList ?? [] // qmllint disable type
            }
            filterRole: RoomModel.DisplayRole
            query: roomSearchText.text
        }

        delegate: Rectangle {
            id: roomRow

            required property int index
            required property var model

            objectName: "room_" + index
            width: childrenRect.width
            height: childrenRect.height
            color: Theme.defaultColor

            MessageItem {
                room: roomRow.model.data
                displayText: roomRow.model.matchDescription
                overrideSelected: roomListHeaderContainer.searchActive
                                  ? roomRow.index === roomListSearchModel.selectedIndex : undefined
                onClicked: {
                    Manager.router.OpenRoom(room)
                    menu.teardownSearch()
                }
                onHoveredChanged: roomListModel.handleContainsMouse(hovered)
            }
        }
    }

    ScrollBar {
        id: roomListScrollBar
        objectName: "roomListScrollBar"
        anchors.left: roomListModel.right
        anchors.top: roomListModel.top
        anchors.bottom: roomListModel.bottom
        active: roomListModel.isMouseOver
    }

    Image {
        objectName: "logo"
        x: 18
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        width: 200
        height: 140
        z: -1
        source: "../../icons/logo-wide.svg"
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: Image.AlignLeft
        verticalAlignment: Image.AlignBottom
    }

    Shortcut {
        sequences: [StandardKey.Find]
        onActivated: menu.startSearch()
    }

    Component.onCompleted: {
        Manager.NotifyOpenAppConfiguration?.connect(openSettings)
        Manager.NotifyCloseAppConfiguration?.connect(closeSettings)
    }

    Component.onDestruction: {
        Manager.NotifyOpenAppConfiguration?.disconnect(openSettings)
        Manager.NotifyCloseAppConfiguration?.disconnect(closeSettings)
    }
}
