import QtCore
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Message
import Tavimo
import ".."
import "../components"

// The page of one room: its header with the room's actions and export, its messages (newest at
// the bottom, paged and marked read with the room service) and the composer that writes the
// room's draft and sends it. Rows and popups reach resetFocus(), showFullAttachmentList(),
// messageListview, emojiPickerContainer, emojiPickerContent and textEmojiContainer by name.
FocusScope {
    id: chatRoot

    property var activeRoom: ({})
    property var roomContacts: ({})
    property bool expiryEnabled: false
    property bool exportingFiltered: false
    // Where the mention list stands: its left edge at this rectangle's left, its bottom on its top.
    property rect anchorPoint: Qt.rect(0, 0, 0, 0)
    readonly property bool callButtonVisible: !(activeRoom?.isReadOnly ?? false)
                                              && Manager.contactService.canStartNewCall(contactIds())
    // The window counts as the main window here: the page lives in no other.
    readonly property bool canTriggerRead: Window.active && messageListview.atYEnd

    function contactIds() {
        const ids = []
        for (let index = 0; index < (roomContacts?.length ?? 0); ++index)
            ids.push(roomContacts[index].id)
        return ids
    }

    function resetFocus() {
        console.log("Chat page: the composer takes the focus")
        const outlet = typeof routerOutlet === "undefined" ? null : routerOutlet
        if (outlet)
            outlet.focus = true
        mesageScrollView.forceActiveFocus()
    }

    function initialize() {
        if (!activeRoom)
            return
        roomContacts = activeRoom.contacts
        messageTextEdit.text = QMLHelpers.unwrapComSdkMessage(activeRoom.draftText, messageTextEdit.font.pixelSize)
        messageTextEdit.cursorPosition = messageTextEdit.length
        toNewestLater.restart()
        // Set after the draft is in the field: putting it there never writes it back.
        messageTextEdit.initialized = true
        resetFocus()
        setExpiryEnabled()
    }

    // The draft is taken before the field is emptied: the other way round, the empty text
    // would be written into the draft and sent.
    function sendMessage() {
        Manager.roomService.sendMessage()
        messageTextEdit.text = ""
    }

    function setExpiryEnabled() {
        expiryEnabled = activeRoom?.nextMessageExpiry ? true : false
    }

    // The dialog hands over the chosen paths, or undefined when it was cancelled.
    function attachFiles() {
        Manager.dialogManager.openDialog(DialogManager.OpenFiles, qsTr("Please choose a file"), "select-attachment",
                                         paths => {
                                             console.debug("Files chosen to attach: " + paths)
                                             for (const path of paths ?? [])
                                                 activeRoom.addAttachmentToNextMessage(path)
                                         })
    }

    // Only one picker at a time: the reaction picker of the list closes.
    function openTextEmojiPicker() {
        textEmojiPicker.forceActiveFocus()
        textEmojiPicker.reset(Theme.white, Theme.defaultColor, Theme.defaultColor25, Theme.defaultColor60)
        emojiPickerContainer.close()
        textEmojiContainer.open()
    }

    function saveMessageExpiryInfo(fromDate, toDate, hours, minutes) {
        activeRoom.addExpiryToNextMessage(fromDate, toDate, hours * 3600 + minutes * 60)
    }

    function openExpiryPopup() {
        addExpiryPopupComponent.createObject(chatRoot)
    }

    // Dropped text is not typed into the field; files and pictures go to the next message.
    function dropContent(event) {
        const content = QMLHelpers.identifyDropEventMime(event)
        if (content && content.category !== IdentifiedMimeContent.PlainText)
            activeRoom.tryAddMIMEcontent(content)
    }

    function showComposing(message) {
        if (message !== null && message !== undefined)
            isTyping.text = message
    }

    function navigateAway() {
        Manager.router.OpenOverview()
    }

    function showFullAttachmentList(id) {
        fullAttachmentList.createObject(chatRoot, { messageId: id })
    }

    function showReadBy(id) {
        readByPopupComponent.createObject(chatRoot, { messageId: id })
    }

    function repositionChatListViewCenter(index) {
        if (!messageListview)
            return
        toIndexLater.index = index
        toIndexLater.restart()
    }

    function animateListTo(position) {
        const from = messageListview.contentY
        position()
        scrollAnimation.from = from
        scrollAnimation.to = messageListview.contentY
        messageListview.contentY = from
        scrollAnimation.start()
    }

    function startAnimationToIndex(index) {
        scrollAnimation.stop()
        animateListTo(() => messageListview.positionViewAtIndex(index, ListView.Center))
    }

    function startAnimationToEnd() {
        scrollAnimation.stop()
        animateListTo(messageListview.positionViewAtBeginning)
        scrollAnimation.finished.connect(ensureScolledToEnd)
    }

    // The animated positioning can stop a row or two short when rows change their height.
    function ensureScolledToEnd() {
        messageListview.positionViewAtBeginning()
        scrollAnimation.finished.disconnect(ensureScolledToEnd)
    }

    function startCall(withVideo = false) {
        Manager.callService.startGroupCall(contactIds(), withVideo)
    }

    function openExportChat() {
        if (exportDialogLoader.sourceComponent === null)
            exportDialogLoader.sourceComponent = exportDialogComponent
    }

    // Save dialogs on Linux return the name as typed: the extension comes from the chosen
    // filter ("… (*.pdf)"), so that the file's name says what it holds.
    function withFilterExtension(file, filter) {
        const text = file.toString()
        const pattern = /\(\*(\.[^)\s]+)\)$/.exec(filter ?? "")
        if (pattern === null)
            return text
        const extension = pattern[1]
        return text.toLowerCase().endsWith(extension.toLowerCase()) ? text : text + extension
    }

    function exportChosen(dialog) {
        workingSpinner.visible = true
        console.log("Exporting the room in the format of filter " + dialog.selectedNameFilter.index)
        const index = dialog.selectedNameFilter.index === -1 ? 0 : dialog.selectedNameFilter.index
        const file = withFilterExtension(dialog.selectedFile, dialog.nameFilters[index])
        Manager.roomService.exportRoom(file, index, exportingFiltered)
        exportDialogLoader.sourceComponent = null
    }

    function hideSpinner() {
        console.log("The room export has finished")
        workingSpinner.visible = false
    }

    function exportFinished(success, message) {
        hideSpinner()
        if (!success) {
            exportFailure.text = message
            exportFailure.open()
        }
    }

    function localFileUrl(path) {
        return "file://" + path.split("/").map(encodeURIComponent).join("/")
    }

    function exportAllRooms() {
        Manager.dialogManager.openDialog(DialogManager.SaveDirectory, qsTr("Please choose a directory to export to"),
                                         "massexport", folder => {
                                             if (folder !== undefined)
                                                 Manager.roomService.massPdfExport(localFileUrl(folder))
                                         })
        exportPopup.close()
    }

    objectName: "chatRoot"

    Component.onCompleted: {
        console.log("Chat page opening")
        const service = Manager.roomService
        service.RoomLeft.connect(navigateAway)
        service.MessageListScrollCenter.connect(repositionChatListViewCenter)
        service.ComposeUpdated.connect(showComposing)
        service.ExportFinished.connect(exportFinished)
        activeRoom?.ExpiryUpdated.connect(setExpiryEnabled)
        initialize()
        console.log("Chat page open")
    }
    Component.onDestruction: {
        const service = Manager.roomService
        if (service) {
            service.RoomLeft.disconnect(navigateAway)
            service.MessageListScrollCenter.disconnect(repositionChatListViewCenter)
            service.ComposeUpdated.disconnect(showComposing)
            service.ExportFinished.disconnect(exportFinished)
        }
        // A deleted room's view may have gone first: it then reads as an object without signals.
        activeRoom?.ExpiryUpdated?.disconnect(setExpiryEnabled)
    }
    onCanTriggerReadChanged: console.log("Chat page can mark the room read: " + canTriggerRead)

    // While the user looks at the newest message in the active window, messages arriving in
    // this room are read at once; other rooms still notify (the service tells them apart).
    Binding {
        target: Manager.roomService
        property: "supressActiveRoomNotifications"
        value: chatRoot.canTriggerRead
    }

    Timer {
        id: readTimer
        objectName: "readTimer"
        interval: 2000
        running: chatRoot.canTriggerRead && (Manager.roomService.activeRoom?.isUnread ?? false)
        onTriggered: {
            console.log("Chat page marks the room read")
            Manager.roomService.markRoomAsRead(Manager.roomService.activeRoom.roomId)
        }
    }

    // Repositioning after a layout change waits for the end of the event-loop pass; several
    // requests in one pass become one.
    Timer {
        id: toNewestLater
        interval: 0
        onTriggered: messageListview.positionViewAtBeginning()
    }

    Timer {
        id: toIndexLater

        property int index: 0

        interval: 0
        onTriggered: chatRoot.startAnimationToIndex(index)
    }

    Timer {
        id: spamTimer
        interval: 1000
        repeat: true
        running: autoSpam
        onTriggered: {
            messageTextEdit.text = "Automatic message"
            Manager.roomService.sendMessage()
        }
    }

    Item {
        id: chatHeader
        objectName: "chatHeader"
        anchors.top: parent.top
        anchors.topMargin: 15
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        height: chatAvatar.height

        AvatarItem {
            id: chatAvatar
            objectName: "chatAvatar"
            diameter: 32
            backgroundColor: Theme.white
            contacts: chatRoot.roomContacts
        }

        CopyableText {
            id: roomNameItem
            objectName: "roomNameItem"
            anchors.left: chatAvatar.right
            anchors.leftMargin: 12
            anchors.right: chatFunctionRow.left
            anchors.rightMargin: 12
            anchors.verticalCenter: chatAvatar.verticalCenter
            text: chatRoot.activeRoom?.subject ?? ""
            font.italic: chatRoot.activeRoom?.isNotCreated ?? false
            clip: true
        }

        Row {
            id: chatFunctionRow
            objectName: "chatFunctionRow"
            anchors.right: parent.right
            anchors.verticalCenter: chatAvatar.verticalCenter
            height: chatAvatar.height
            spacing: 24

            Item {
                id: workingSpinner
                objectName: "workingSpinner"
                width: 32
                height: 32
                visible: false
                layer.enabled: visible
                layer.textureSize.width: width * 4
                layer.textureSize.height: height * 4
                layer.effect: ShaderEffect {
                    property color tint: Theme.activeColor
                    fragmentShader: "qrc:/shaders/colorize.frag.qsb"
                }

                Image {
                    anchors.centerIn: parent
                    source: "../../images/spinner.png"
                    sourceSize.width: 32
                }

                SpinnerTurn on rotation {
                    objectName: "workingSpinnerTurn"
                    shown: workingSpinner
                }
            }

            ButtonIcon {
                id: exportButton
                objectName: "exportButton"
                anchors.verticalCenter: parent.verticalCenter
                // Almost no width: the icon fills the gap before the menu button.
                width: 0.01
                sourceUrl: "../../images/download.svg"
                toolTipText: qsTr("Export chat history to PDF")
                onClick: {
                    chatRoot.exportingFiltered = false
                    chatRoot.openExportChat()
                }
            }

            ButtonIcon {
                id: toggleButton
                objectName: "toggleButton"
                anchors.verticalCenter: parent.verticalCenter
                sourceUrl: "../../images/chevrondown-red.svg"
                onClick: exportPopup.open()

                Popup {
                    id: exportPopup
                    objectName: "exportPopup"
                    // Escape reaches a popup only while it holds the keys.
                    focus: true
                    x: toggleButton.width - width
                    y: toggleButton.height
                    padding: 4
                    palette.window: Theme.defaultColor
                    palette.button: Theme.white
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

                    Column {
                        id: exportColumn

                        Repeater {
                            model: [
                                { name: "exportAllRoomsButton", text: qsTr("Export all rooms"),
                                  tip: qsTr("Export chat history of every room to PDF") },
                                { name: "exportAllButton", text: qsTr("Export entire room"),
                                  tip: qsTr("Export every message in this room to PDF") },
                                { name: "exportSelectedButton", text: qsTr("Export selected messages"),
                                  tip: qsTr("Export selected messages in this room to PDF") }
                            ]

                            Button {
                                id: exportEntry

                                required property var modelData
                                readonly property bool selectedOnly: modelData.name === "exportSelectedButton"

                                objectName: modelData.name
                                text: modelData.text
                                hoverEnabled: true
                                // The widest entry sets the column's width; the others fill it.
                                width: selectedOnly ? implicitWidth : exportColumn.implicitWidth
                                enabled: !selectedOnly || Manager.roomService.messageList.anyMessageSelected
                                contentItem: Text {
                                    text: exportEntry.text
                                    horizontalAlignment: Text.AlignLeft
                                    verticalAlignment: Text.AlignVCenter
                                    color: exportEntry.enabled ? Theme.defaultColor : Theme.hintTextColor
                                }
                                ToolTip.visible: hovered
                                ToolTip.delay: 500
                                ToolTip.text: modelData.tip
                                onClicked: {
                                    if (modelData.name === "exportAllRoomsButton") {
                                        chatRoot.exportAllRooms()
                                        return
                                    }
                                    chatRoot.exportingFiltered = selectedOnly
                                    chatRoot.openExportChat()
                                    exportPopup.close()
                                }
                            }
                        }
                    }
                }
            }

            ButtonIcon {
                id: callButton
                objectName: "callButton"
                anchors.verticalCenter: parent.verticalCenter
                sourceUrl: "../../images/call.svg"
                toolTipText: qsTr("Voice call")
                visible: chatRoot.callButtonVisible
                enabled: visible && !Manager.callService?.activeCall
                onClick: chatRoot.startCall(false)
            }

            ButtonIcon {
                id: callVideoButton
                objectName: "callVideoButton"
                anchors.verticalCenter: parent.verticalCenter
                sourceUrl: "../../images/video.svg"
                toolTipText: qsTr("Video call")
                visible: chatRoot.callButtonVisible && (Manager.callService?.canMakeVideoCall() ?? false)
                         && (chatRoot.roomContacts?.length ?? 0) === 1
                enabled: visible && !Manager.callService?.activeCall
                onClick: chatRoot.startCall(true)
            }

            ButtonIcon {
                id: infoButton
                objectName: "infoButton"
                anchors.verticalCenter: parent.verticalCenter
                sourceUrl: "../../images/info.svg"
                toolTipText: qsTr("Room information")
                onClick: infoPopupComponent.createObject(chatRoot)
            }
        }
    }

    // A refused export says why, below the header's actions.
    Popup {
        id: exportFailure
        objectName: "exportFailure"

        property alias text: failureText.text

        x: chatRoot.width - width - 20
        y: chatHeader.y + chatHeader.height + 8
        padding: 10
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: RoundRectangle {
            color: Theme.white
            border.width: 1
            border.color: Theme.activeColor
        }

        Text {
            id: failureText
            objectName: "exportFailureText"
            textFormat: Text.PlainText
            color: Theme.activeColor
            elide: Text.ElideNone
        }
    }

    Rectangle {
        id: headerDivider
        anchors.top: chatHeader.bottom
        anchors.topMargin: 15
        width: parent.width
        height: 1
        color: Theme.greyLight
    }

    Item {
        id: mainItem
        objectName: "mainItem"
        anchors.top: headerDivider.bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20

        Item {
            id: messageListViewClipWrap
            objectName: "messageListViewClipWrap"

            // A view at its newest message stays there when the composer grows or the window
            // is resized.
            function keepAtBottom() {
                if (messageListview.delayedIsAtBottom)
                    toNewestLater.restart()
            }

            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: -messageListview.anchors.rightMargin
            anchors.bottom: chatMessageItem.top
            clip: true
            onHeightChanged: keepAtBottom()
            onWidthChanged: keepAtBottom()

            ListView {
                id: messageListview
                objectName: "messageListview"

                readonly property real averageMessageHeight: (1 / count) * contentHeight
                readonly property real averageVisibleMessages: height / averageMessageHeight
                readonly property real verticalVelocityInMessages: verticalVelocity / averageMessageHeight
                readonly property real secondsMovementFromTop: (contentY - originY) / -verticalVelocity
                readonly property int bottomApproxMessageIndex:
                    indexAt(1, contentY + height - anchors.bottomMargin - anchors.topMargin)
                property bool delayedIsAtBottom: true

                function loadOlderOnDrag() {
                    console.warn("Fallback message loading hit")
                    const before = count
                    Manager.roomService.fallbackLoadMoreMessages(
                                () => positionViewAtIndex(count + 1 - before, ListView.Beginning))
                }

                anchors.top: parent.top
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.rightMargin: listScrollBar.width
                height: contentHeight === 0 ? parent.height
                                            : Math.max(1, Math.min(contentHeight, parent.height - 20))
                verticalLayoutDirection: ListView.BottomToTop
                displayMarginBeginning: 500
                displayMarginEnd: 500
                spacing: 0
                ScrollBar.vertical: ScrollBar {
                    id: listScrollBar
                    parent: messageListViewClipWrap
                    anchors.left: messageListview.right
                    anchors.top: messageListview.top
                    anchors.bottom: messageListview.bottom
                }
                model: MessageModel {
                    list: Manager.roomService.messageList
                }
                delegate: ChatMessageItem {
                    required property var model
                    required property int index

                    objectName: "chatMessageItem_" + index
                    dashboardView: false
                    supressReadBy: !((chatRoot.activeRoom?.readStatusForAll ?? false) || model.isSenderMe)
                    messageModel: model
                    maxWidth: Math.max(messageListview.width * 0.75, 440)
                    implicitWidth: messageListview.width
                    onReadByClicked: chatRoot.showReadBy(model.id)
                    onViewAllAttachmentsClicked: chatRoot.showFullAttachmentList(model.id)
                }

                onAverageVisibleMessagesChanged: Manager.roomService.onVisibleMessagesChanged(averageVisibleMessages)
                onContentYChanged: {
                    console.debug("Message list scrolled: " + secondsMovementFromTop + " s from the top, "
                                  + verticalVelocityInMessages + " messages/s, animated "
                                  + scrollAnimation.running + ", at " + contentY + ", " + verticalVelocity
                                  + " px/s")
                    Manager.roomService.onScrollChanged(secondsMovementFromTop, verticalVelocityInMessages,
                                                        scrollAnimation.running)
                    emojiPickerContainer.recomputeY()
                }
                onAtYBeginningChanged: delayedIsAtBottom = atYEnd
                onMovementEnded: {
                    if (atYBeginning)
                        loadOlderOnDrag()
                }

                NumberAnimation {
                    id: scrollAnimation
                    target: messageListview
                    property: "contentY"
                    duration: 250
                    easing.type: Easing.OutQuad
                }
            }

            MouseArea {
                id: emojiWidgetRemoval
                anchors.fill: parent
                visible: emojiPickerContainer.visible
                onClicked: emojiPickerContainer.close()
            }

            // The reaction picker: rows open it beside their emoji button.
            PopupFollowMenu {
                id: emojiPickerContainer
                objectName: "emojiPickerContainer"

                property var message: null

                width: emojiPickerContent.width
                height: emojiPickerContent.height
                scrollMarginTop: -6
                scrollMarginBottom: 30
                onClosed: chatRoot.resetFocus()

                MouseArea {
                    anchors.fill: parent
                    visible: emojiPickerContainer.visible
                    onClicked: console.debug("The reaction picker keeps its click")
                }

                EmojiPicker {
                    id: emojiPickerContent
                    objectName: "emojiPickerContent"
                    width: 200
                    height: 300
                    emojiColumns: 6
                    onClick: emoji => {
                        emojiPickerContainer.close()
                        Manager.roomService.toggleEmoji(emojiPickerContainer.message, emoji)
                    }
                    onClose: emojiPickerContainer.close()
                }
            }
        }

        StandardButton {
            id: bottomScroll
            objectName: "bottomScroll"
            anchors.horizontalCenter: messageListViewClipWrap.horizontalCenter
            anchors.bottom: messageListViewClipWrap.bottom
            anchors.bottomMargin: 10
            width: 150
            height: 40
            text: qsTr("Scroll to bottom")
            font.pixelSize: Theme.textSize16
            backgroundColor: Theme.greyLight
            borderColor: Theme.defaultColor
            borderWidth: 4
            enabled: messageListview.bottomApproxMessageIndex >= 5
            opacity: enabled ? 1 : 0
            onClicked: chatRoot.startAnimationToEnd()

            Behavior on opacity {
                NumberAnimation {
                    duration: 250
                }
            }
        }

        EmptyChatPlaceholder {
            id: emptyChatPlaceholder
            objectName: "emptyChatPlaceholder"
            anchors.top: parent.top
            anchors.topMargin: 50
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !!chatRoot.activeRoom && messageListview.count === 0
            message: chatRoot.activeRoom?.isNotCreated ? qsTr("Type your first message to create the room")
                                                       : qsTr("No message has been received yet")
        }

        Rectangle {
            id: readOnly
            objectName: "readOnly"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            width: parent.width
            height: 40
            color: Theme.iconColor
            border.width: 1
            border.color: Qt.darker(Theme.iconColor)
            visible: chatRoot.activeRoom?.isReadOnly ?? false

            Text {
                anchors.centerIn: parent
                text: qsTr("Room is read-only")
                color: Theme.white
            }
        }

        // Declared before the composer, so drawn behind it: it rises above the composer's
        // top-left corner while someone types.
        RoundRectangle {
            id: typingPopup
            objectName: "typingPopup"
            anchors.left: chatMessageItem.left
            anchors.top: chatMessageItem.top
            anchors.topMargin: isTyping.text !== "" ? -26 : 0
            width: isTyping.width + 12
            height: 40
            border.width: 1
            border.color: Theme.greyLight
            // Nobody writes in a read-only room: without the composer there is nothing to hide behind.
            visible: chatMessageItem.visible

            Behavior on anchors.topMargin {
                NumberAnimation {
                    duration: 50
                }
            }

            Text {
                id: isTyping
                objectName: "isTyping"
                x: 6
                y: 2
                textFormat: Text.PlainText
            }
        }

        RoundRectangle {
            id: chatMessageItem
            objectName: "chatMessageItem"

            property int minHeight: 88
            property int maxHeight: 500

            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            height: Math.max(minHeight, Math.min(maxHeight, messageTextEdit.contentHeight + 10 + 10
                                                 + chatFunctionsRow.height + 10
                                                 + (replyPreview.visible ? replyPreview.wholeHeight : 0)))
            color: Theme.white
            border.width: 1
            border.color: Theme.greyLight
            visible: !(chatRoot.activeRoom?.isReadOnly ?? false)

            // The message that the next one replies to, until it is sent or the cross is pressed.
            ChatReplyReference {
                id: replyPreview
                objectName: "replyPreview"

                // What the preview adds to the composer's height while it shows.
                readonly property real wholeHeight: height + anchors.topMargin

                anchors.top: parent.top
                anchors.topMargin: 10
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: parent.right
                anchors.rightMargin: 20
                message: chatRoot.activeRoom?.replyingToNextMessage ?? null
                visible: message !== null
                // White on the error colour for a message that cannot be read.
                textColor: (message?.isDecryptable ?? false) ? Theme.defaultColor60 : Theme.white
                maxWidth: mesageScrollView.width

                ButtonIcon {
                    objectName: "replyPreviewClose"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    sourceUrl: "../../images/close.svg"
                    iconColor: replyPreview.textColor
                    onClick: Manager.roomService.markMessageAsReply(null)
                }
            }

            ScrollView {
                id: mesageScrollView
                objectName: "mesageScrollView"
                anchors.top: replyPreview.visible ? replyPreview.bottom : parent.top
                anchors.topMargin: 10
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.bottom: chatFunctionsRow.top
                anchors.bottomMargin: 10
                contentWidth: -1
                padding: 0
                clip: true
                focus: true

                MessageTextArea {
                    id: messageTextEdit
                    objectName: "messageTextEdit"

                    property bool initialized: false

                    width: mesageScrollView.availableWidth
                    clip: true
                    hintText: chatRoot.activeRoom?.isNotCreated
                              ? qsTr("Type your first message to create the room")
                              : qsTr("Type a message to %1").arg(chatRoot.activeRoom?.subject ?? "")
                    onTextChanged: {
                        if (initialized)
                            chatRoot.activeRoom.draftText = text
                    }
                    onCommit: chatRoot.sendMessage()
                    onCompose: Manager.roomService.compose()
                }
            }

            // The composer's tools are placed here; they come with attachments, emoji and
            // visibility settings.
            Flow {
                id: chatFunctionsRow
                objectName: "chatFunctionsRow"
                anchors.left: mesageScrollView.left
                anchors.right: sendMessageButton.left
                anchors.rightMargin: 20
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 10
                spacing: 12
                // Laid out first before the anchors gave it its width, the row would keep the
                // wrapped places.
                onWidthChanged: forceLayout()

                // Each button is centred in a cell as high as the expiry chip, shown or not.
                Item {
                    width: addImageButton.width
                    height: expirySettingsInfoItem.implicitHeight

                    ButtonIcon {
                        id: addImageButton
                        objectName: "addImageButton"
                        anchors.verticalCenter: parent.verticalCenter
                        sourceUrl: "../../images/attachment-red.svg"
                        toolTipText: qsTr("Attach files")
                        onClick: chatRoot.attachFiles()
                    }
                }

                Item {
                    width: addEmojiButton.width
                    height: expirySettingsInfoItem.implicitHeight

                    ButtonIcon {
                        id: addEmojiButton
                        objectName: "addEmojiButton"
                        anchors.verticalCenter: parent.verticalCenter
                        sourceUrl: "../../images/emoji.svg"
                        sourceHeight: 25
                        toolTipText: qsTr("Insert emoji")
                        onClick: chatRoot.openTextEmojiPicker()
                    }
                }

                // Never 0 wide: a cell without width can leave the chip's height wrong when a
                // room opens with a visibility already set.
                Item {
                    width: Math.max(0.00001, addMesssageExpireButton.width)
                    height: expirySettingsInfoItem.implicitHeight

                    ButtonIcon {
                        id: addMesssageExpireButton
                        objectName: "addMesssageExpireButton"
                        anchors.verticalCenter: parent.verticalCenter
                        width: visible ? 25 : 0
                        height: visible ? 25 : 0
                        sourceUrl: "../../images/clock.svg"
                        sourceHeight: 25
                        toolTipText: qsTr("Set message visibility")
                        visible: !chatRoot.expiryEnabled
                        onClick: chatRoot.openExpiryPopup()
                    }
                }

                MessageSettingInfoItem {
                    id: expirySettingsInfoItem
                    objectName: "expirySettingsInfoItem"
                    visible: chatRoot.expiryEnabled
                    iconUrl: "../../images/time.svg"
                    text: chatRoot.activeRoom?.nextMessageExpiry?.getInfoShortText() ?? ""
                    onClick: chatRoot.openExpiryPopup()
                    onClose: chatRoot.activeRoom.clearNextMessageExpiry()
                }

                Repeater {
                    model: chatRoot.activeRoom?.attachmentsToNextMessage ?? []

                    MessageSettingInfoItem {
                        required property string modelData
                        required property int index

                        objectName: "attachment_" + index
                        iconUrl: "../../images/attachment.svg"
                        text: modelData
                        onClose: chatRoot.activeRoom.removeAttachmentFromNextMessage(index)
                    }
                }
            }

            Button {
                id: sendMessageButton
                objectName: "sendMessageButton"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                anchors.right: parent.right
                anchors.rightMargin: 8
                text: qsTr("Send")
                enabled: chatRoot.activeRoom?.isMessageSendable ?? false
                contentItem: Row {
                    spacing: 8
                    rightPadding: 8

                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        source: "../../images/send.svg"
                        sourceSize.height: 24
                    }

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: sendMessageButton.text
                        color: Theme.white
                        font.bold: true
                    }
                }
                background: RoundRectangle {
                    color: sendMessageButton.enabled ? Theme.iconColor : Theme.grey
                }
                onClicked: chatRoot.sendMessage()
            }

            // The people a mention can name, listed above the "@" being typed and starting at
            // it, while the field's search is open. The list may stand out of the composer and of
            // the window.
            Item {
                id: messageMentionAnchor
                objectName: "messageMentionAnchor"
                x: mesageScrollView.x
                y: mesageScrollView.y
                width: mesageScrollView.width
                height: mesageScrollView.height

                ListView {
                    id: messageMentionContainer
                    objectName: "messageMentionContainer"

                    // The place of the search's "@" in this item; the empty rectangle at 0,0
                    // while no search is open.
                    function computeAnchorPoint() {
                        const state = messageTextEdit.searchTextState
                        console.debug("Mention list placed at " + (state?.searchState.startSymbolPosition ?? "nothing")
                                      + "\n" + new Error().stack)
                        if (state === null)
                            return Qt.rect(0, 0, 0, 0)
                        const place = messageTextEdit.positionToRectangle(state.searchState.startSymbolPosition)
                        const corner = messageTextEdit.mapToItem(messageMentionAnchor, place.x, place.y)
                        return Qt.rect(corner.x, corner.y, place.width, place.height)
                    }

                    function recomputeAnchor() {
                        chatRoot.anchorPoint = computeAnchorPoint()
                    }

                    x: chatRoot.anchorPoint.x
                    y: chatRoot.anchorPoint.y - height
                    width: 350
                    height: Math.max(10, Math.min(200, contentHeight + topMargin + bottomMargin))
                    visible: messageTextEdit.searchTextState !== null
                    model: messageTextEdit.searchTextState?.model ?? null
                    currentIndex: Math.max(0, messageTextEdit.searchTextState?.model.selectedIndex ?? 0)
                    spacing: 4
                    topMargin: 4
                    bottomMargin: 4
                    leftMargin: 4
                    rightMargin: 4
                    clip: true
                    highlightMoveDuration: 0
                    onVisibleChanged: recomputeAnchor()

                    Rectangle {
                        objectName: "messageMentionBackground"
                        parent: messageMentionContainer
                        anchors.fill: parent
                        z: -1
                        color: Theme.white
                        radius: 4
                        border.width: 1
                        border.color: Theme.greyLight
                    }

                    highlight: Rectangle {
                        radius: 4
                        color: messageMentionContainer.currentItem?.contactColor ?? "transparent"
                    }

                    delegate: Item {
                        id: mentionRow

                        required property int index
                        required property var model
                        readonly property color contactColor: model.data?.color ?? "transparent"

                        objectName: "contact_" + index
                        width: messageMentionContainer.width - messageMentionContainer.leftMargin
                               - messageMentionContainer.rightMargin
                        height: mentionContact.height * scale
                        scale: 0.8
                        transformOrigin: Item.TopLeft

                        // The name as the person wrote it: a row's name is plain text.
                        ContactItem {
                            id: mentionContact
                            width: mentionRow.width
                            contactModel: mentionRow.model
                            displayName: mentionRow.model.screenName
                            defaultClick: false
                            onClick: {
                                console.debug("Mention chosen from the list: " + mentionRow.model.id)
                                messageTextEdit.insertMention(mentionRow.model.data)
                            }
                        }
                    }

                    Connections {
                        target: mesageScrollView.ScrollBar.vertical
                        function onPositionChanged() {
                            messageMentionContainer.recomputeAnchor()
                        }
                    }

                    Connections {
                        target: mesageScrollView
                        function onAvailableWidthChanged() {
                            messageMentionContainer.recomputeAnchor()
                        }
                    }
                }
            }

            // The emoji picker of the text, above the composer. It stays open after a pick, so
            // that several emoji go in one after the other.
            Popup {
                id: textEmojiContainer
                objectName: "textEmojiContainer"
                width: textEmojiPicker.width
                height: textEmojiPicker.height
                padding: 0
                background: null
                y: -height
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                onOpened: forceActiveFocus(Qt.PopupFocusReason)
                onClosed: {
                    // The main window's page loader, where the page is in one.
                    const loader = typeof mainPageLoader === "undefined" ? null : mainPageLoader
                    if (loader)
                        loader.focus = true
                    chatRoot.resetFocus()
                }

                EmojiPicker {
                    id: textEmojiPicker
                    objectName: "textEmojiPicker"
                    width: 200
                    height: 300
                    emojiColumns: 6
                    onClick: emoji => messageTextEdit.insert(messageTextEdit.cursorPosition, emoji)
                    onClose: textEmojiContainer.close()
                }
            }
        }
    }

    Loader {
        id: exportDialogLoader
        objectName: "exportDialogLoader"
    }

    Component {
        id: exportDialogComponent

        FileDialog {
            id: exportFileDialog
            objectName: "exportFileDialog"
            title: qsTr("Please choose a file to export to")
            fileMode: FileDialog.SaveFile
            currentFolder: StandardPaths.writableLocation(StandardPaths.DocumentsLocation)
            nameFilters: Manager.roomService.getExportFormats()
            selectedNameFilter.index: 0
            selectedFile: currentFolder + "/" + new Date().toLocaleString(Qt.locale(), "dd-MM-yyyy-hh.mm")
            Component.onCompleted: open()
            onAccepted: chatRoot.exportChosen(exportFileDialog)
            onRejected: exportDialogLoader.sourceComponent = null
        }
    }

    Component {
        id: readByPopupComponent

        SidePopup {
            id: readByPopup
            required property string messageId

            contentItem: ReadByInfoPage {
                objectName: "readByInfoPage"
                messageId: readByPopup.messageId
                onClose: readByPopup.close()
            }
        }
    }

    Component {
        id: fullAttachmentList

        Popup {
            required property string messageId

            x: 10
            y: 10
            width: chatRoot.width - 20
            height: chatRoot.height - 20
            modal: true
            focus: true
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            Component.onCompleted: open()
            onClosed: destroy()

            contentItem: AttachmentGallery {
                objectName: "fullAttachmentGallery"
                model: Manager.roomService.getMessage(messageId)?.attachments ?? []
                maxWidth: width
                enableBorderMouseArea: false
            }
        }
    }

    Component {
        id: infoPopupComponent

        SidePopup {
            id: infoPopup

            contentItem: ChatInfoPage {
                objectName: "chatInfoPage"
                room: Manager.roomService.activeRoom
                onClose: infoPopup.close()
            }
        }
    }

    Component {
        id: addExpiryPopupComponent

        SidePopup {
            id: expiryPopup

            contentItem: AddMessageExpiryPage {
                objectName: "addMessageExpiryPage"
                onClose: expiryPopup.close()
                onAppliedMessageExpiry: (fromDate, toDate, hours, minutes) => {
                    chatRoot.saveMessageExpiryInfo(fromDate, toDate, hours, minutes)
                    expiryPopup.close()
                }
            }
        }
    }

    // Files dragged onto the page go to the next message; drawn above everything else.
    CustomDropArea {
        id: dropTarget
        objectName: "dropTarget"
        anchors.fill: parent
        z: 1000
        onDropped: event => chatRoot.dropContent(event)

        RoundRectangle {
            objectName: "dropVeil"
            anchors.fill: parent
            color: Theme.whiteTransparent
            visible: dropTarget.containsDrag

            Text {
                anchors.centerIn: parent
                text: "Drop files here to attach them to the next message"
                color: Theme.defaultColor
                font.pixelSize: Theme.textSize24
                font.weight: Font.DemiBold
            }
        }
    }

    AttachmentOpenQuestion {}

    // The frame of the page's side panels: right-aligned, as high as the page.
    component SidePopup: Popup {
        x: chatRoot.width - 560
        y: 0
        width: 560
        height: chatRoot.height
        padding: 0
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: RoundRectangle {
            border.color: Theme.white
        }
        Component.onCompleted: open()
        onClosed: destroy()
    }
}
