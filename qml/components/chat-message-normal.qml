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

    signal readByClicked()
    // The gallery asks for all of the message's attachments at a larger size.
    signal viewAllAttachmentsClicked()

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
        connectedRoomService?.MessageExpiryChanged.disconnect(updateExpiryState)
        connectedMessage?.RecentEdit.disconnect(edited)
        connectedManager?.mentionsUpdated?.disconnect(pokeImages)
    }

    Component.onCompleted: {
        connectSignals()
        updateExpiryState(messageModel.id)
        Qt.callLater(pokeImages)
    }
    Component.onDestruction: disconnectSignals()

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
                visible: messageSpaceMouseArea.containsMouse || textOverlapIMA.containsMouse
            }

            // Hovers over the whole row; clicks pass to the row's selection beneath.
            InertMouseArea {
                id: messageSpaceMouseArea
                objectName: "messageSpaceMouseArea"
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

                    RotationAnimation {
                        target: spinner
                        from: 0
                        to: 360
                        duration: 1500
                        loops: Animation.Infinite
                        running: spinnerContainer.visible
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

                ToolTip.visible: sendStatusMa.containsMouse
                ToolTip.delay: 1000
                ToolTip.text: qsTr("This message failed to send and was not delivered to everyone")
            }

            Text {
                id: sendTime
                objectName: "sendTime"
                anchors.right: popupAnchorItem.visible ? popupAnchorItem.left : parent.right
                anchors.rightMargin: popupAnchorItem.visible ? chatMessageNormalRoot.rightPadding : 0
                // Hidden rather than drawn over the name or the state where the header is narrow.
                visible: x > Math.max(senderName.width, spinnerContainer.width + sendStatus.width)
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

            // The place of the action row that the pointer brings up over the bubble.
            Item {
                id: popupAnchorItem
                objectName: "actionRowPlace"
                anchors.right: parent.right
                anchors.rightMargin: chatMessageNormalRoot.rightPadding
                anchors.top: parent.top
                visible: false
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
                                                              expiryItem.visible ? expiryItem.naturalWidth : 0)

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

                        // The place of the quoted message that this one replies to.
                        Item {
                            id: replyReferencePlace
                            objectName: "replyReferencePlace"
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
                            visible: Manager.roomService?.activeRoom?.editId !== chatMessageNormalRoot.messageModel.id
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

                        // The place of the editor of a message edited in place.
                        Item {
                            id: editMessageTextLoader
                            objectName: "editorPlace"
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

        // The place of the reaction row (at its least height until it is laid out).
        Item {
            id: emojiWrapper
            objectName: "reactionRowPlace"
            height: 1
        }

        // The place of the row that tells who read the message.
        Item {
            id: readByItem
            objectName: "readByRowPlace"
        }
    }
}
