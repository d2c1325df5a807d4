import QtQuick
import QtQuick.Controls
import Message
import ".."
import "../components"

// The Overview: the two actions "New message" and "New call", and the messages that arrived
// unread in any room, under their dates, with a button that marks every room as read.
Item {
    id: dashboard

    // The router outlet hands every stateless page its tag.
    property int pageTag
    // Drives only the filter row and the search hint, both hidden for now.
    property string selectedFilter: "recent"

    function onMarkAllAsRead() {
        console.log("User clicked: Mark all as read")
        Manager.roomService.markAllRoomsAsRead()
    }

    function searchHint(filter) {
        switch (filter) {
        case "recent":
            return qsTr("Search recent activity")
        case "messages":
            return qsTr("Search messages")
        case "calls":
            return qsTr("Search calls")
        default:
            return qsTr("Search")
        }
    }

    // Every change of the unread list assigns it again, which rebuilds the rows from the top.
    // Without a room service the model has no list and no rows.
    MessageModel {
        id: unreadModel
        list: Manager.roomService ? Manager.roomService.unreadMessagesList : null
    }

    // Stands inside the navigation bar's row, at its right end.
    Row {
        objectName: "dashboardActions"
        anchors.top: parent.top
        anchors.topMargin: -40
        anchors.right: parent.right
        anchors.rightMargin: 20
        spacing: 20

        ButtonSecondary {
            objectName: "newMessageButton"
            width: 125
            height: 34
            font.pixelSize: Theme.textSize14
            text: qsTr("New message")
            onClicked: Manager.router.PushNewMessage()
        }

        ButtonSecondary {
            objectName: "newCallButton"
            width: 125
            height: 34
            font.pixelSize: Theme.textSize14
            text: qsTr("New call")
            enabled: !(Manager.callService?.isInCall ?? false)
            onClicked: Manager.router.PushNewCall()
        }
    }

    RoundRectangle {
        id: filterRow
        anchors.top: parent.top
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: 450
        height: 0
        visible: false
        color: Theme.greyLight

        Row {
            id: filterButtons
            anchors.fill: parent
            anchors.margins: 4

            Repeater {
                model: [{text: qsTr("Recent activity"), value: "recent"}, {text: qsTr("Messages"), value: "messages"},
                    {text: qsTr("Calls"), value: "calls"}]

                Button {
                    id: filterButton

                    required property var modelData
                    readonly property bool chosen: dashboard.selectedFilter === modelData.value

                    width: filterButtons.width / 3
                    height: filterButtons.height
                    hoverEnabled: true
                    text: modelData.text
                    font.bold: true
                    font.pixelSize: Theme.textSize16
                    onClicked: dashboard.selectedFilter = modelData.value

                    contentItem: Text {
                        text: filterButton.text
                        font: filterButton.font
                        color: filterButton.chosen ? Theme.white : Theme.defaultColor
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }

                    background: RoundRectangle {
                        color: filterButton.chosen ? Theme.defaultColor
                                                   : filterButton.hovered ? Theme.defaultColor5 : "transparent"
                    }
                }
            }
        }
    }

    SearchInput {
        id: search
        anchors.top: filterRow.bottom
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: 540
        height: 0
        visible: false
        showHint: true
        hintText: dashboard.searchHint(dashboard.selectedFilter)
    }

    CopyableText {
        id: heading
        objectName: "unreadHeading"
        anchors.top: search.bottom
        anchors.topMargin: 24
        anchors.left: parent.left
        anchors.leftMargin: 20
        text: qsTr("NEW MESSAGES SINCE LAST TIME")
        font.bold: true
    }

    ListView {
        id: unreadList
        objectName: "unreadList"
        anchors.top: heading.bottom
        anchors.topMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        clip: true
        spacing: 0
        model: unreadModel

        delegate: UnreadActivityLoaderItem {
            required property var model

            messageModel: model
            width: ListView.view.width
            implicitWidth: width
        }

        // Each day's heading starts its group in the list, and the heading of the group at
        // the top stays pinned there while the list scrolls.
        section.property: "dateText"
        section.criteria: ViewSection.FullString
        section.labelPositioning: ViewSection.CurrentLabelAtStart | ViewSection.InlineLabels
        section.delegate: ChatGenericDivider {
            required property string section

            objectName: "dateHeading"
            dividerText: section
            width: ListView.view.width
        }

        onCountChanged: notice.visible = count === 0

        ScrollBar.vertical: ScrollBar {
            parent: dashboard
            anchors.top: unreadList.top
            anchors.bottom: unreadList.bottom
            anchors.left: unreadList.right
        }
    }

    ButtonSecondary {
        objectName: "markAllAsReadButton"
        anchors.top: heading.top
        anchors.right: parent.right
        anchors.rightMargin: 20
        width: 125
        height: 34
        font.pixelSize: Theme.textSize14
        text: qsTr("Mark all as read")
        visible: unreadList.count !== 0
        onClicked: dashboard.onMarkAllAsRead()
    }

    RoundRectangle {
        id: notice
        objectName: "allCaughtUpNotice"
        anchors.top: heading.bottom
        anchors.topMargin: 24
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        height: 60
        radius: 4
        color: Theme.defaultColorActive10
        border.width: 1
        border.color: Theme.defaultColorActive

        CopyableText {
            anchors.centerIn: parent
            text: "You are all caught up!"
            font.bold: true
        }
    }
}
