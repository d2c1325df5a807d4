import QtQuick
import QtQuick.Controls
import Tavimo
import MessageStates
import MessageExpiryStates
import ".."
import "../components"

// One chat message: the sender's avatar at the outer edge beside a column with the header (the
// sender's name or the send state, and the time), the attachments, the text bubble (expiry
// header, quoted message, text) and the rows of reactions and readers.
//
// What can change after the row was made (text, send state, edits, the visibility window) is
// read through the message object (messageModel.data), whose signals announce it; the list's
// roles keep the values of the row's creation.
Row {
    id: chatMessageNormalRoot

    property var messageModel: ({})
    property bool dashboardView: false
    property bool supressReadBy: false
    property int maxWidth: 440

    readonly property var message: messageModel.data ?? null
    readonly property bool isSenderMe: message?.isSenderMe ?? false
    readonly property bool isDecryptable: message?.isDecryptable ?? true
    readonly property bool hasExpiry: message?.hasExpiry ?? false

    property color backgroundColor: !isDecryptable ? Theme.errorColor
                                                  : isSenderMe ? Theme.defaultColor : Theme.defaultColorTint5
    property color textColor: !isDecryptable || isSenderMe ? Theme.white : Theme.defaultColor
    property color menuRowBorderColor: isSenderMe ? Theme.defaultColor : Theme.defaultColor60
    property color menuRowBackgroundColor: isSenderMe ? Theme.white : Theme.defaultColorTint5
    property color iconColor: isSenderMe ? Theme.defaultColor : Theme.defaultColor60
    property real borderThickness: 2
    property bool expiryReadyToOpen: false

    // The pointer on the message. Several mouse areas over one spot do not report the pointer
    // well together: the small ones are summed, and the whole row's area is hidden while one
    // of them has the pointer. Chips report through capturedEmoji: moving from chip to chip,
    // leaving one and entering the next come in either order within a frame.
    property var capturedEmoji: null
    property bool emojiMouseCapture: false
    readonly property bool innerHoverCapture: ma.containsMouse || replyButton.containsMouse
                                              || tempDeleteButton.containsMouse || editButton.containsMouse
                                              || sendTimeMa.containsMouse || sendStatusMa.containsMouse
                                              || addEmojiButton.containsMouse || emojiMouseCapture
                                              || popupIMA.containsMouse
    readonly property bool hovered: messageSpaceMouseArea.containsMouse || innerHoverCapture
                                    || textOverlapIMA.containsMouse
    readonly property bool isEdited: Manager.roomService?.activeRoom?.editId === messageModel.id

    signal readByClicked()
    // The gallery asks for all of the message's attachments at a larger size.
    signal viewAllAttachmentsClicked()

    // A chip taken counts at once; a chip left counts a turn later, when the next one may have
    // been entered: in between the message would seem left for a moment.
    onCapturedEmojiChanged: {
        if (capturedEmoji !== null)
            emojiMouseCapture = true
        else
            emojiCaptureLater.restart()
    }

    Timer {
        id: emojiCaptureLater
        interval: 0
        onTriggered: updateEmojiMouseCapture()
    }

    function updateEmojiMouseCapture() {
        emojiMouseCapture = capturedEmoji !== null
    }

    function setEditId(id) {
        Manager.roomService.activeRoom.editId = id
    }

    // The chat page's reaction picker, beside the button, for this message.
    function openReactionPicker() {
        textEmojiContainer.close()
        emojiPickerContainer.open(addEmojiButton)
        emojiPickerContainer.message = message
        emojiPickerContent.focus = true
        emojiPickerContent.reset(menuRowBackgroundColor, menuRowBorderColor, Theme.defaultColor25,
                                 Theme.defaultColor60)
    }

    // Joining another's reaction counts a use of its emoji; the reaction still tells the state
    // before the click, as the messenger reports the toggle later. The reaction goes by its
    // emoji: handed over as an object, a reaction reached the overload by text as the object's
    // name, a new reaction "EmojiReaction(0x…)".
    function toggleReaction(reaction) {
        Manager.roomService.toggleEmoji(message, reaction.emoji)
        if (!reaction.emojiByMe)
            emojiModel.IncrementUsage(reaction.emoji)
    }

    // A received message in a room with one other participant tells nothing of its readers.
    function suppressReadByReceivedSinglePerson() {
        if (isSenderMe)
            return false
        const room = Manager.roomService.getRoom(messageModel.roomId ?? "")
        return room ? room.isSingleParticipantRoom : null
    }

    // Taken in order, the first true term decides: the room is looked up last.
    function readByAllowed() {
        if (dashboardView || supressReadBy || (message?.isDeleted ?? true))
            return false
        const suppressed = suppressReadByReceivedSinglePerson()
        return suppressed === false
    }

    // Mention images that arrive after the text was laid out are drawn once the text is touched.
    function pokeImages() {
        messageText.selectAll()
        messageText.deselect()
    }

    function statusText(status) {
        switch (status) {
        case MessageStates.OK:
            return qsTr("Sent")
        case MessageStates.PENDING:
            return qsTr("Sending")
        case MessageStates.FAILED:
            return qsTr("ERROR")
        case MessageStates.DELETED:
            return qsTr("Deleted")
        }
        return ""
    }

    // An edit that arrived just now blinks the row (its background, in the row).
    function edited() {
        background.trigger()
    }

    function updateExpiryState(messageId) {
        if (!message || messageModel.id !== messageId)
            return
        expiryInfoText.text = message.expiryInfoText
        expiryReadyToOpen = message.expiryState === MessageExpiryStates.NOTOPENED
    }

    // The text's pixel size: small for a deleted message's placeholder, large for one emoji.
    function textPixelSize() {
        if (message?.isDeleted ?? false)
            return Theme.textSize12
        return QMLHelpers.stringIsSingleEmoji(message?.text ?? "") ? Theme.textSizeSingleEmoji : Theme.textSize16
    }

    function shownText() {
        const text = message?.text ?? ""
        if ((message?.isDeleted ?? false) || !isDecryptable)
            return text
        return QMLHelpers.formatLink(text, textColor, messageText.font.pixelSize)
    }

    // The date and time with the offset from UTC, "2024-05-01T13:45:10+02:00".
    function isoTimestamp(dateTime) {
        return dateTime && !isNaN(dateTime.getTime()) ? QMLHelpers.formatIsoDateTime(dateTime) : ""
    }

    function timeText() {
        if (!message)
            return ""
        return (message.isEdited ? "Edited " : "") + Qt.formatTime(message.lastTimestamp, "hh:mm")
    }

    function fullTimestamp() {
        const sent = isoTimestamp(message?.sendTimestamp)
        if (!(message?.isEdited ?? false))
            return sent
        return "Sent:\t%1\nEdited:\t%2".arg(sent).arg(isoTimestamp(message.lastTimestamp))
    }

    topPadding: 7
    bottomPadding: 7
    leftPadding: 4
    rightPadding: 4
    spacing: 8
    layoutDirection: isSenderMe ? Qt.RightToLeft : Qt.LeftToRight

    // The objects whose signals the bubble follows, as they were when it connected: at
    // destruction the entry may name another message, or none, and the room service may be
    // gone; the connections are ended on the objects that hold them.
    property var connectedRoomService: null
    property var connectedMessage: null
    property var connectedManager: null

    function connectSignals() {
        connectedRoomService = Manager.roomService ?? null
        connectedRoomService?.MessageExpiryChanged.connect(updateExpiryState)
        connectedMessage = message
        connectedMessage?.RecentEdit.connect(edited)
        connectedManager = Manager
        connectedManager.mentionsUpdated?.connect(pokeImages)
    }

    function disconnectSignals() {
        connectedRoomService?.MessageExpiryChanged?.disconnect(updateExpiryState)
        connectedMessage?.RecentEdit?.disconnect(edited)
        connectedManager?.mentionsUpdated?.disconnect(pokeImages)
    }

    Component.onCompleted: {
        connectSignals()
        updateExpiryState(messageModel.id)
    }

    // The bubble's own timer, not a call left with the event loop: a bubble that a list drops
    // before the next turn leaves nothing behind to run on it.
    Timer {
        interval: 0
        running: true
        onTriggered: pokeImages()
    }
    Component.onDestruction: disconnectSignals()

    Component {
        id: editMessageTextComponent

        Column {
            spacing: Theme.textSize16 / 4

            MessageTextArea {
                id: editMessageText
                objectName: "editMessageText"

                // A blank edit asks to delete the message: not where it may not be deleted.
                readonly property bool canCommitEdit: (chatMessageNormalRoot.message?.isDeleteable ?? false)
                                                      || !QMLHelpers.isEmptyOrWhitespace(getText(0, length))

                function commitEdit() {
                    if (!canCommitEdit)
                        return
                    chatMessageNormalRoot.message.saveEdit(text)
                    chatMessageNormalRoot.setEditId("")
                    resetFocus()
                }

                wrapMode: TextEdit.Wrap
                focus: true
                padding: 0
                leftPadding: 0
                height: implicitHeight
                // A wrapping text area cannot grow by itself between a least and a greatest
                // width: the unwrapped text is measured beside it.
                implicitWidth: Math.max(textWidthHack.paintedWidth + rightPadding + leftPadding,
                                        200 - Theme.textSize16)
                width: Math.min(chatMessageNormalRoot.maxWidth, implicitWidth)
                background: Item {
                    Rectangle {
                        x: -Theme.textSize16 / 8
                        y: -Theme.textSize16 / 8
                        width: editMessageText.width + Theme.textSize16 / 4
                        height: editMessageText.height + Theme.textSize16 / 4
                        radius: 4
                        color: "white"
                    }
                }
                onCommit: commitEdit()
                onCancel: {
                    chatMessageNormalRoot.setEditId("")
                    resetFocus()
                }
                Component.onCompleted: {
                    text = QMLHelpers.unwrapComSdkMessage(chatMessageNormalRoot.message.getEditText(), font.pixelSize)
                    messageListview.focus = true
                    messageListview.currentIndex = index
                    loader.focus = true
                    cursorPosition = length
                }

                Text {
                    id: textWidthHack
                    visible: false
                    textFormat: Text.RichText
                    text: editMessageText.text
                    font: editMessageText.font
                }
            }

            Item {
                width: childrenRect.width
                height: childrenRect.height

                Item {
                    x: 4
                    y: 4
                    width: editMessageText.width
                    height: Theme.textSize16 * 2

                    StandardButton {
                        id: commitEditButton
                        objectName: "commitEditButton"
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        anchors.right: parent.right
                        width: Theme.textSize16 * 5
                        text: "Save"
                        backgroundColor: "white"
                        borderColor: chatMessageNormalRoot.menuRowBorderColor
                        borderWidth: 2
                        enabled: editMessageText.canCommitEdit
                        onClicked: editMessageText.commitEdit()
                    }

                    StandardButton {
                        id: cancelEditButton
                        objectName: "cancelEditButton"
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        anchors.right: commitEditButton.left
                        width: Theme.textSize16 * 5
                        text: "Cancel"
                        backgroundColor: "white"
                        borderColor: chatMessageNormalRoot.menuRowBorderColor
                        borderWidth: 2
                        onClicked: chatMessageNormalRoot.setEditId("")
                    }
                }
            }
        }
    }

    Avatar {
        id: avatar
        objectName: "avatar"
        contactId: chatMessageNormalRoot.messageModel.senderId ?? ""
        showStatusIcon: false
        backgroundColor: "white"
        anchors.bottom: content.bottom
        anchors.bottomMargin: 3 + emojiWrapper.height + readByItem.height

        // Spans the whole row beneath everything of the message, outside the row's layout.
        Item {
            id: wrap
            x: 0
            y: 0
            z: -1

            Rectangle {
                id: messageSpaceSelectHighlight
                objectName: "messageSpaceSelectHighlight"
                x: chatMessageNormalRoot.isSenderMe
                   ? -(chatMessageNormalRoot.width - avatar.width - chatMessageNormalRoot.leftPadding)
                   : -chatMessageNormalRoot.leftPadding
                y: -avatar.y
                width: chatMessageNormalRoot.width
                height: chatMessageNormalRoot.height
                color: Theme.defaultColor5
                visible: chatMessageNormalRoot.hovered
            }

            // Hovers over the whole row; clicks pass to the row's selection beneath.
            InertMouseArea {
                id: messageSpaceMouseArea
                objectName: "messageSpaceMouseArea"
                visible: !chatMessageNormalRoot.innerHoverCapture
                x: messageSpaceSelectHighlight.x
                y: messageSpaceSelectHighlight.y
                width: messageSpaceSelectHighlight.width
                height: messageSpaceSelectHighlight.height
            }
        }
    }

    Column {
        id: content
        objectName: "content"

        Item {
            id: topStatusRow
            objectName: "topStatusRow"
            anchors.left: maxWidthContent.left
            anchors.right: maxWidthContent.right
            z: 1
            height: childrenRect.height

            // The width of the header's shown start: the sender's name, or an own message's
            // state (a hidden text takes no room), and where that start ends.
            readonly property real leadingWidth: senderName.visible
                                                 ? senderName.width
                                                 : spinnerContainer.width + (sendStatus.visible ? sendStatus.width : 0)
            readonly property real leadingEnd: spinnerContainer.x + leadingWidth
            // How far the action row at the right edge would reach over the start and the time
            // of a narrow bubble. The header gives way on the message's open side: an own
            // message's state moves left, the row of a received one moves right.
            readonly property real actionRowShortfall: popupAnchorItem.visible
                ? Math.max(0, leadingWidth + 2 * chatMessageNormalRoot.rightPadding + sendTime.implicitWidth
                              - (width - chatMessageNormalRoot.rightPadding - popupAnchorItem.width))
                : 0

            Text {
                id: senderName
                objectName: "senderName"
                visible: !chatMessageNormalRoot.dashboardView && !chatMessageNormalRoot.isSenderMe
                text: chatMessageNormalRoot.messageModel.senderName ?? ""
                textFormat: Text.PlainText
                color: Theme.defaultColor60
                font.pixelSize: Theme.textSize12
                font.weight: Font.DemiBold
            }

            Item {
                id: spinnerContainer
                objectName: "spinnerContainer"
                x: chatMessageNormalRoot.isSenderMe ? -topStatusRow.actionRowShortfall : 0
                visible: !chatMessageNormalRoot.dashboardView && chatMessageNormalRoot.isSenderMe
                         && chatMessageNormalRoot.message?.status === MessageStates.PENDING
                height: senderName.height
                width: visible ? height + 5 : 0

                Image {
                    id: spinner
                    objectName: "spinner"
                    anchors.verticalCenter: parent.verticalCenter
                    width: spinnerContainer.height
                    height: spinnerContainer.height
                    sourceSize.width: 8 * spinnerContainer.height
                    sourceSize.height: 8 * spinnerContainer.height
                    source: "../../images/spinner.png"
                    // The program's spinner is white (the loading page's): here it takes the
                    // colour of the state's text.
                    layer.enabled: true
                    layer.effect: ShaderEffect {
                        property color tint: Theme.defaultColor60
                        fragmentShader: "qrc:/shaders/colorize.frag.qsb"
                    }

                    SpinnerTurn {
                        objectName: "spinnerTurn"
                        target: spinner
                        shown: spinnerContainer
                    }
                }
            }

            Text {
                id: sendStatus
                objectName: "sendStatus"
                anchors.left: spinnerContainer.right
                visible: !chatMessageNormalRoot.dashboardView && chatMessageNormalRoot.isSenderMe
                readonly property bool failed: chatMessageNormalRoot.message?.status === MessageStates.FAILED
                text: chatMessageNormalRoot.statusText(chatMessageNormalRoot.message?.status)
                color: failed ? Theme.errorColor : Theme.defaultColor60
                font.bold: failed
                font.pixelSize: Theme.textSize12

                MouseArea {
                    id: sendStatusMa
                    anchors.fill: parent
                    enabled: sendStatus.failed
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                }

                ToolTip.visible: sendStatusMa.containsMouse && sendStatus.failed
                ToolTip.delay: 1000
                ToolTip.text: qsTr("This message failed to send and was not delivered to everyone")
            }

            Text {
                id: sendTime
                objectName: "sendTime"
                anchors.right: popupAnchorItem.visible ? popupAnchorItem.left : parent.right
                anchors.rightMargin: popupAnchorItem.visible ? chatMessageNormalRoot.rightPadding : 0
                // Hidden rather than drawn over the name or the state where the header is narrow.
                visible: x > topStatusRow.leadingEnd
                text: chatMessageNormalRoot.timeText()
                color: Theme.defaultColor60
                font.pixelSize: Theme.textSize12

                MouseArea {
                    id: sendTimeMa
                    objectName: "sendTimeArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Manager.placeInClipboard(chatMessageNormalRoot.fullTimestamp())
                }

                ToolTip.visible: sendTimeMa.containsMouse
                ToolTip.delay: 1000
                ToolTip.text: chatMessageNormalRoot.fullTimestamp()
            }

            // Shown a while after the pointer came onto the message, gone the turn after it
            // left: a sweep across the list brings up no rows.
            Delay {
                id: popupDelay
                input: chatMessageNormalRoot.hovered
                raiseDelay: 250
            }

            // The action row, rising over the top of the bubble.
            Item {
                id: popupAnchorItem
                objectName: "actionRow"
                anchors.right: parent.right
                anchors.rightMargin: chatMessageNormalRoot.rightPadding
                                     - (chatMessageNormalRoot.isSenderMe ? 0 : topStatusRow.actionRowShortfall)
                anchors.top: parent.top
                width: messageMenuContainer.width
                height: 1
                visible: popupDelay.output && !chatMessageNormalRoot.dashboardView

                Rectangle {
                    id: messageMenuContainer
                    y: -Theme.textSize16 / 3
                    width: messageMenuContainerContentRect.width + 2 * chatMessageNormalRoot.borderThickness
                    height: messageMenuContainerContentRect.height + 2 * chatMessageNormalRoot.borderThickness
                    radius: Theme.textSize16 / 2
                    color: chatMessageNormalRoot.menuRowBorderColor

                    Rectangle {
                        id: messageMenuContainerContentRect
                        anchors.centerIn: parent
                        width: messageMenuRow.width
                        height: 32
                        radius: parent.radius - chatMessageNormalRoot.borderThickness
                        color: chatMessageNormalRoot.menuRowBackgroundColor

                        Row {
                            id: messageMenuRow
                            anchors.verticalCenter: parent.verticalCenter
                            padding: Theme.textSize16 / 4

                            ButtonIcon {
                                id: tempDeleteButton
                                objectName: "deleteButton"
                                visible: chatMessageNormalRoot.message?.isDeleteable ?? false
                                sourceUrl: "../../images/delete.svg"
                                iconColor: chatMessageNormalRoot.iconColor
                                toolTipText: qsTr("Delete")
                                onClick: Manager.roomService.deleteMessage(chatMessageNormalRoot.message)
                            }

                            // Asking whether the message may still be edited costs time: only
                            // while the row shows.
                            ButtonIcon {
                                id: editButton
                                objectName: "editButton"
                                visible: popupAnchorItem.visible && (chatMessageNormalRoot.message?.isEditable ?? false)
                                sourceUrl: "../../images/edit.svg"
                                iconColor: chatMessageNormalRoot.iconColor
                                toolTipText: qsTr("Edit Message")
                                onClick: chatMessageNormalRoot.setEditId(chatMessageNormalRoot.messageModel.id)
                            }

                            ButtonIcon {
                                id: addEmojiButton
                                objectName: "addEmojiButton"
                                visible: !(chatMessageNormalRoot.message?.isDeleted ?? false)
                                sourceUrl: "../../images/emoji.svg"
                                iconColor: chatMessageNormalRoot.iconColor
                                toolTipText: qsTr("Add Emoji")
                                onContainsMouseChanged: console.debug("addEmojiButton contains = " + containsMouse)
                                onClick: chatMessageNormalRoot.openReactionPicker()
                            }

                            ButtonIcon {
                                id: replyButton
                                objectName: "replyButton"
                                sourceUrl: "../../images/reply.svg"
                                iconColor: chatMessageNormalRoot.iconColor
                                toolTipText: qsTr("Reply")
                                onClick: Manager.roomService.markMessageAsReply(chatMessageNormalRoot.message)
                            }
                        }
                    }

                    InertMouseArea {
                        id: popupIMA
                        anchors.fill: parent
                    }
                }
            }
        }

        Item {
            width: 1
            height: 4
        }

        Column {
            id: maxWidthContent
            objectName: "maxWidthContent"

            // Higher galleries scroll: 300 px above a text, 600 px without one.
            AttachmentGallery {
                id: attachmentGallery
                objectName: "attachmentGallery"
                x: chatMessageNormalRoot.isSenderMe ? maxWidthContent.width - width : 0
                width: implicitWidth
                height: Math.min(implicitHeight, (chatMessageNormalRoot.message?.text ?? "") !== "" ? 300 : 600)
                visible: chatMessageNormalRoot.message?.hasAttachments ?? false
                model: visible ? chatMessageNormalRoot.message.attachments : []
                maxWidth: chatMessageNormalRoot.maxWidth
                borderColor: messageSpaceSelectHighlight.visible ? Theme.defaultColor5 : Theme.white
                onViewAllAttachments: chatMessageNormalRoot.viewAllAttachmentsClicked()
            }

            Item {
                id: textBubble
                objectName: "textBubble"
                // The widest content sets the width; the expiry header then spans it.
                readonly property real contentWidth: Math.max(textScrollWrap.visible ? textScrollWrap.width : 0,
                                                              expiryItem.visible ? expiryItem.naturalWidth : 0,
                                                              replyReference.visible ? replyReference.width : 0,
                                                              editMessageTextLoader.visible ? editMessageTextLoader.width : 0)

                visible: (chatMessageNormalRoot.message?.text ?? "") !== ""
                width: Math.max(contentWidth + 2 * textBubbleContents.padding, 200)
                height: textBubbleContents.height

                Rectangle {
                    id: textBubbleBackground
                    objectName: "textBubbleBackground"
                    anchors.fill: parent
                    color: chatMessageNormalRoot.backgroundColor
                    radius: Theme.textSize16 / 2

                    // Qt 6.4 rounds all four corners alike: the corner on the avatar's side is
                    // squared by a square laid over it.
                    Rectangle {
                        objectName: "squareCorner"
                        width: textBubbleBackground.radius
                        height: textBubbleBackground.radius
                        anchors.bottom: parent.bottom
                        x: chatMessageNormalRoot.isSenderMe ? parent.width - width : 0
                        color: parent.color
                    }

                    layer.enabled: chatMessageNormalRoot.hasExpiry
                    layer.effect: ShaderEffect {
                        property var effectMask: expireMask
                        property color effectColor: chatMessageNormalRoot.isSenderMe ? Theme.white : Theme.defaultColor
                        property real endStrength: 1 / 9
                        fragmentShader: "qrc:/shaders/clip_gradient.frag.qsb"
                    }
                }

                Image {
                    id: expireMask
                    objectName: "expireMask"
                    anchors.fill: parent
                    visible: false
                    source: "../../images/pattern-blue.svg"
                    fillMode: Image.Tile
                    asynchronous: true
                    enabled: chatMessageNormalRoot.hasExpiry
                    layer.enabled: chatMessageNormalRoot.hasExpiry
                }

                InertMouseArea {
                    id: textOverlapIMA
                    objectName: "textOverlapIMA"
                    anchors.fill: parent

                    Column {
                        id: textBubbleContents
                        objectName: "textBubbleContents"
                        padding: Theme.textSize16 / 2
                        clip: true

                        Item {
                            id: expiryItem
                            objectName: "expiryItem"
                            readonly property real naturalWidth: expiryInfoText.implicitWidth
                                                                 + (readTextButton.visible ? readTextButton.width + 8 : 0)

                            visible: chatMessageNormalRoot.hasExpiry && expiryInfoText.text !== ""
                            width: textBubble.width - 2 * textBubbleContents.padding
                            height: childrenRect.height

                            Text {
                                id: expiryInfoText
                                objectName: "expiryInfoText"
                                textFormat: Text.PlainText
                                color: chatMessageNormalRoot.isSenderMe ? Theme.grey : Theme.defaultColor80
                                font.pixelSize: 12
                            }

                            Rectangle {
                                anchors.top: expiryInfoText.bottom
                                anchors.topMargin: 4
                                width: expiryInfoText.width
                                height: 1
                                color: Theme.grey
                            }

                            ButtonPrimary {
                                id: readTextButton
                                objectName: "readTextButton"
                                anchors.top: parent.top
                                anchors.right: parent.right
                                text: qsTr("Read")
                                visible: chatMessageNormalRoot.hasExpiry && chatMessageNormalRoot.expiryReadyToOpen
                                         && !chatMessageNormalRoot.isSenderMe
                                onClicked: Manager.roomService.activateMessageExpiry(chatMessageNormalRoot.messageModel.id)
                            }
                        }

                        ChatReplyReference {
                            id: replyReference
                            objectName: "replyReference"
                            readonly property var quoted: chatMessageNormalRoot.message?.repliesTo ?? null
                            message: quoted
                            maxWidth: Math.max(messageText.width, 200)
                            textColor: quoted && !quoted.isDecryptable ? Theme.white
                                                                       : chatMessageNormalRoot.isSenderMe ? Theme.grey
                                                                                                          : Theme.defaultColor60
                        }

                        Item {
                            width: 1
                            height: textBubbleContents.padding / 2
                            visible: chatMessageNormalRoot.message?.reply ?? false
                        }

                        ScrollView {
                            id: textScrollWrap
                            objectName: "textScrollWrap"
                            width: messageText.width
                            height: messageText.height
                            contentWidth: messageText.paintedWidth
                            wheelEnabled: false
                            visible: !chatMessageNormalRoot.isEdited
                            ScrollBar.vertical.policy: ScrollBar.AlwaysOff
                            ScrollBar.horizontal: ScrollBar {
                                parent: textScrollWrap
                                anchors.top: textScrollWrap.bottom
                                anchors.left: textScrollWrap.left
                                anchors.right: textScrollWrap.right
                                policy: textScrollWrap.contentWidth > textScrollWrap.width ? ScrollBar.AlwaysOn
                                                                                           : ScrollBar.AlwaysOff
                                contentItem: Rectangle {
                                    implicitHeight: 6
                                    radius: height / 2
                                    color: textScrollWrap.palette.mid
                                    opacity: 0.75
                                }
                            }

                            CopyableText {
                                id: messageText
                                objectName: "messageText"
                                width: Math.min(chatMessageNormalRoot.maxWidth, implicitWidth)
                                text: chatMessageNormalRoot.shownText()
                                textFormat: TextEdit.RichText
                                color: chatMessageNormalRoot.textColor
                                font.pixelSize: chatMessageNormalRoot.textPixelSize()

                                // A mention opens its contact; other links show where they lead.
                                onLinkHovered: link => {
                                    if (TextLinks.participantId(link) === "")
                                        linkPreview.hoverLink = link
                                }
                            }
                        }

                        // The room edits one message at a time: the bubble whose id the room
                        // names holds the editor.
                        Loader {
                            id: editMessageTextLoader
                            objectName: "editMessageTextLoader"
                            focus: true
                            visible: status !== Loader.Null
                            sourceComponent: chatMessageNormalRoot.isEdited ? editMessageTextComponent : undefined
                        }
                    }
                }
            }
        }

        // Four apart from the reaction row, whose least height is one.
        Item {
            width: 1
            height: 3
        }

        // The reactions reach up into the space above and share the read-by row's height;
        // until they were laid out at a usable width the row is 1 high (built at no width, the
        // chips would stand in a tall column for a moment, which upsets the list's layout).
        Item {
            id: emojiWrapper
            objectName: "emojiWrapper"

            property bool positioningComplete: false
            readonly property int avoidZeroSizeItemAdjustment: 1
            readonly property int singleEmojiHeight: 37 - avoidZeroSizeItemAdjustment
            readonly property bool readByOverlap: readByItem.visible && emojiFlow.bottomMaxLeft > 0
            readonly property int overlapAdjustment: readByOverlap ? 28 : 0
            readonly property int dmReceiveAdjustment: readByItem.visible ? 0 : 15

            anchors.left: maxWidthContent.left
            anchors.right: maxWidthContent.right
            implicitHeight: positioningComplete
                            ? Math.max(avoidZeroSizeItemAdjustment,
                                       emojiFlow.height + overlapAdjustment + dmReceiveAdjustment - singleEmojiHeight)
                            : avoidZeroSizeItemAdjustment
            height: implicitHeight

            Flow {
                id: emojiFlow
                objectName: "emojiFlow"

                // How far the last chip reaches past the read-by checkmark's left edge.
                property real bottomMaxLeft: 0

                y: -10
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 7
                anchors.rightMargin: 7
                spacing: 3
                onPositioningComplete: {
                    const last = emojiRepeater.count > 0 ? emojiRepeater.itemAt(emojiRepeater.count - 1) : null
                    bottomMaxLeft = last ? last.mapToItem(readByMessageCheckmark, last.width, 0).x : 0
                    emojiWrapper.positioningComplete = width > 1
                }

                Repeater {
                    id: emojiRepeater
                    model: chatMessageNormalRoot.message?.reactions ?? []

                    ChatEmojiReaction {
                        required property var modelData

                        objectName: "reaction_" + (modelData?.emoji ?? "")
                        model: modelData
                        backgroundColor: chatMessageNormalRoot.menuRowBackgroundColor
                        backgroundColorByMe: Theme.defaultColor5activeTint20
                        borderColor: chatMessageNormalRoot.menuRowBorderColor
                        borderColorByMe: chatMessageNormalRoot.isSenderMe ? chatMessageNormalRoot.menuRowBorderColor
                                                                          : Theme.defaultColor60activeTint20
                        textColor: Theme.defaultColor
                        highlightColor: Theme.defaultColor25
                        highlightColorByMe: Theme.defaultColor25activeTint20
                        onContainsMouseChanged: {
                            if (containsMouse)
                                chatMessageNormalRoot.capturedEmoji = this
                            else if (chatMessageNormalRoot.capturedEmoji === this)
                                chatMessageNormalRoot.capturedEmoji = null
                        }
                        onClick: chatMessageNormalRoot.toggleReaction(modelData)
                    }
                }
            }
        }

        // Who read the message. Whether anybody did may be asked of the database: only while
        // the row may show.
        Item {
            id: readByItem
            objectName: "readByItem"

            readonly property bool readByVisible: chatMessageNormalRoot.readByAllowed()
            readonly property string readByString: readByVisible ? (chatMessageNormalRoot.message?.readByText ?? "") : ""

            anchors.left: maxWidthContent.left
            anchors.right: maxWidthContent.right
            visible: readByVisible && readByString !== ""
            height: visible ? childrenRect.height : 0

            Image {
                id: readByMessageCheckmark
                objectName: "readByMessageCheckmark"
                anchors.right: readByText.left
                sourceSize.width: 16
                source: "../../images/read-single.svg"
                visible: readByItem.readByVisible && (chatMessageNormalRoot.message?.readByAnybody ?? false)
            }

            Text {
                id: readByText
                objectName: "readByText"
                anchors.right: parent.right
                anchors.verticalCenter: readByMessageCheckmark.verticalCenter
                width: Math.min(implicitWidth, 200 - readByMessageCheckmark.width)
                height: implicitHeight
                text: readByItem.readByString
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.defaultColor60
                font.pixelSize: Theme.textSize12

                MouseArea {
                    id: ma
                    objectName: "readByArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: chatMessageNormalRoot.readByClicked()
                }
            }

            PlainToolTip {
                objectName: "readByToolTip"
                text: readByItem.readByString
                delay: 1000
                visible: ma.containsMouse
            }
        }
    }
}
