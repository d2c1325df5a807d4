import QtQuick
import QtQuick.Controls
import Tavimo

// The rich-text editor in which a message is written: the chat page's composer and the
// editor of a sent message that is being changed. Emoji show as small pictures and mentions
// of people as pills; typing "@" starts a mention search over the people the room may name;
// paste and copy follow the program's own clipboard rules. It keeps and sends nothing
// itself: Enter asks the host to send (commit), other keys report typing (compose) and Escape
// asks to leave (cancel). The host scope must provide `activeRoom`, the open room.
TextArea {
    id: messageTextEdit

    // Qt.Key_Alt or Qt.Key_Shift while that key is held down (as this editor saw its press
    // and release), otherwise null.
    property var holdingKey: null
    // The open mention search, or null: { searchState: the "@" position and the end of the
    // query, model: mentionModel }.
    property var searchTextState: null

    // What the empty editor shows: it may name a room whose title others chose, so it shows as
    // plain text, where the style's own placeholder would read mark-up in it (and fetch the
    // pictures it names).
    property string hintText

    // Enter or Return without Alt or Shift, not taken by the mention search.
    signal commit
    // A key press that no rule of the key handler takes.
    signal compose
    // Escape while no mention search is open.
    signal cancel

    // The pill of the contact in place of the open search's "@" and query; ends the search.
    function insertMention(contact) {
        if (searchTextState === null) {
            console.warn("No mention search is open to insert a mention into")
            return
        }
        // Every change below moves the cursor, which may end the search meanwhile.
        const start = searchTextState.searchState.startSymbolPosition
        const end = searchTextState.searchState.endSymbolPosition
        remove(start, end)
        insert(start, QMLHelpers.mentionImage(contact, font.pixelSize))
        endSearch()
        queuePokeImages()
    }

    // Pill pictures that finished loading are laid out at once when the document is
    // selected anew.
    function pokeImages() {
        const start = selectionStart
        const end = selectionEnd
        selectAll()
        select(start, end)
    }

    // Once control returns to the event loop, when the new content is in place.
    function queuePokeImages() {
        pokeLater.restart()
    }

    function startSearch() {
        console.debug("starting mention")
        // Every search starts on the first row: a row chosen in an earlier, longer list may
        // not exist in this one.
        mentionModel.selectedIndex = 0
        searchTextState = {
            "searchState": QMLHelpers.newSearchTextState(selectionStart),
            "model": mentionModel
        }
    }

    function endSearch() {
        searchTextState = null
    }

    // The search's handling of the key; true when it took the key.
    function searchTakesKey(event) {
        if (event.matches(StandardKey.Cancel)) {
            endSearch()
            return true
        }
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            mentionModel.selectedIndex += event.key === Qt.Key_Up ? -1 : 1
            return true
        }
        if (event.key !== Qt.Key_Enter && event.key !== Qt.Key_Return && event.key !== Qt.Key_Tab)
            return false
        if (mentionModel.rowCount() === 0) {
            endSearch()
            return false
        }
        console.debug("Will insert")
        insertMention(mentionModel.getRecord(mentionModel.selectedIndex, ContactModel.DataRole))
        return true
    }

    // The part of the editor's HTML for the range that lies between its fragment markers;
    // null when there are none.
    function getTextRange(from, to) {
        const html = getFormattedText(from, to)
        const start = html.indexOf("<!--StartFragment-->")
        const end = html.indexOf("<!--EndFragment-->")
        if (start < 0 || end < start)
            return null
        return html.substring(start + "<!--StartFragment-->".length, end)
    }

    // Whether the parts (1 to 5) of the match that the lists name are present and absent.
    function isMatchPattern(match, present, absent) {
        return present.every(part => match[part] !== undefined)
                && absent.every(part => match[part] === undefined)
    }

    // Widens a deletion that would cut a pill (two joiners around a linked picture) so that
    // the pill goes as a whole.
    function widenDeletionOverPills(event) {
        const noSelection = selectionStart === selectionEnd
        let from = selectionStart - (noSelection && event.key === Qt.Key_Backspace ? 1 : 0)
        let to = selectionEnd + (noSelection && event.key === Qt.Key_Delete ? 1 : 0)
        const fragment = getTextRange(Math.max(from, 0), Math.min(to, length))
        if (fragment === null)
            return
        const match = pillParts.exec(fragment)
        if (match === null || match[0] === "")
            return
        const row = pillWidenings.find(widening => isMatchPattern(match, widening.present, widening.absent))
        if (row === undefined)
            return
        from -= row.front
        to += row.back
        select(from, to)
    }

    function pasteClipboard() {
        const content = QMLHelpers.identifyClipboardMime()
        if (content.category !== IdentifiedMimeContent.PlainText
                && content.category !== IdentifiedMimeContent.InternalRichText) {
            console.debug("Clipboard had something else")
            Manager.roomService.activeRoom.tryAddMIMEcontent(content)
            return
        }
        console.debug("Clipboard had text: " + content)
        remove(selectionStart, selectionEnd)
        if (content.category === IdentifiedMimeContent.PlainText) {
            console.debug("Clipboard is PlainText")
            insert(selectionStart, QMLHelpers.toWhitespacePreservingFormat(
                       QMLHelpers.escapeRichText(content.getText())))
        } else {
            console.debug("Clipboard is InternalRich")
            insert(selectionStart, QMLHelpers.unwrapComSdkMessage(content.getInternalRichText(), font.pixelSize))
        }
    }

    function copySelection() {
        // A copy of nothing leaves what the clipboard holds.
        if (selectionStart === selectionEnd)
            return
        QMLHelpers.setClipboardText(getFormattedText(selectionStart, selectionEnd))
    }

    function handleKey(event) {
        if (event.key === Qt.Key_Enter || event.key === Qt.Key_Return) {
            if (holdingKey === null) {
                event.accepted = true
                commit()
            } else if (holdingKey === Qt.Key_Alt) {
                event.accepted = true
                insert(cursorPosition, "<br/>")
            }
        } else if (event.key === Qt.Key_Backspace || event.key === Qt.Key_Delete) {
            widenDeletionOverPills(event)
        } else if (event.key === Qt.Key_Alt || event.key === Qt.Key_Shift) {
            holdingKey = event.key
        } else if (event.matches(StandardKey.Paste)) {
            event.accepted = true
            pasteClipboard()
        } else if (event.matches(StandardKey.Copy)) {
            event.accepted = true
            copySelection()
        } else if (event.text === "@") {
            if (searchTextState === null || mentionModel.rowCount() === 0)
                startSearch()
        } else if (event.matches(StandardKey.Cancel)) {
            cancel()
        } else {
            compose()
        }
    }

    // The open search follows the cursor: the text from the "@" to the cursor is the query.
    function followCursor() {
        const state = searchTextState.searchState
        state.endSymbolPosition = cursorPosition
        if (state.endSymbolPosition <= state.startSymbolPosition) {
            endSearch()
            return
        }
        mentionModel.query = getText(state.startSymbolPosition, state.endSymbolPosition).substring(1)
    }

    function replaceEmoji(start, end) {
        const emojiText = getText(start, end)
        remove(start, end)
        insert(start, QMLHelpers.singleUnicodeEmojiToImage(emojiText, font.pixelSize))
        console.debug(`emoji at ${start} to ${end} (${emojiText})`)
    }

    function openLink(link) {
        let url
        try {
            url = new URL(link)
        } catch (error) {
            return
        }
        if (url.protocol !== "participant:")
            return
        const id = decodeURIComponent(url.username) + "@" + url.hostname
        Manager.router.PushContact(Manager.contactService.getContact(id))
    }

    // The parts a deletion's HTML may start with: (1) an ordinary character, (2) the pill's
    // opening joiner, (3) its link with the picture, (4) its closing joiner, (5) an ordinary
    // character.
    readonly property var pillParts: new RegExp("^([^\u200C\u200D<>])?(\u200C)?(<a href=\"participant[^]*?</a>)?"
                                                + "(\u200D)?([^\u200C\u200D<>])?")
    // The first row whose present and absent parts fit the match widens the range by its
    // positions at the front and at the back.
    readonly property var pillWidenings: [
        { "present": [2], "absent": [3, 4, 5], "front": 0, "back": 2 },
        { "present": [2, 3], "absent": [4, 5], "front": 0, "back": 1 },
        { "present": [3], "absent": [1, 2, 4, 5], "front": 1, "back": 1 },
        { "present": [4], "absent": [1, 2, 3], "front": 2, "back": 0 },
        { "present": [3, 4], "absent": [1, 2], "front": 1, "back": 0 }
    ]

    objectName: "messageTextEdit"
    // The emoji pictures ("/images/emoji/...") are the program's resources, wherever the host
    // lies.
    baseUrl: "qrc:/qml/"
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    padding: 0
    font.pixelSize: 16
    selectByMouse: true
    selectByKeyboard: true
    focus: true

    Keys.onPressed: event => {
        if (searchTextState !== null && searchTakesKey(event)) {
            event.accepted = true
            return
        }
        handleKey(event)
    }
    Keys.onReleased: event => {
        if (event.key === Qt.Key_Alt || event.key === Qt.Key_Shift)
            holdingKey = null
    }
    onCursorPositionChanged: {
        if (searchTextState !== null)
            followCursor()
    }
    onLinkActivated: link => openLink(link)

    Component.onCompleted: {
        queuePokeImages()
        Manager.mentionsUpdated.connect(pokeImages)
    }
    Component.onDestruction: Manager.mentionsUpdated.disconnect(pokeImages)

    QtObject {
        id: emptyObject
    }

    Timer {
        id: pokeLater
        interval: 0
        onTriggered: messageTextEdit.pokeImages()
    }

    Connections {
        target: messageTextEdit.searchTextState !== null ? messageTextEdit.searchTextState.model : emptyObject
        ignoreUnknownSignals: true

        function onResultsChanged() {
            if (mentionModel.results === 0) {
                messageTextEdit.endSearch()
            } else if (mentionModel.selectedIndex >= mentionModel.results) {
                // The list shrank under the chosen row: the last row is chosen instead.
                mentionModel.selectedIndex = mentionModel.results - 1
            }
        }
    }

    FuzzySelectSearchProxyModel {
        id: mentionModel
        sourceModel: ContactModel {
            list: Manager.features.featureAllowNotInRoomMentions ? Manager.contactService.contactList
                                                                 : activeRoom?.contactList ?? null
        }
        filterRole: ContactModel.ScreenNameRole
    }

    Text {
        objectName: "hint"
        x: messageTextEdit.leftPadding
        y: messageTextEdit.topPadding
        width: messageTextEdit.width - (messageTextEdit.leftPadding + messageTextEdit.rightPadding)
        height: messageTextEdit.height - (messageTextEdit.topPadding + messageTextEdit.bottomPadding)
        text: messageTextEdit.hintText
        textFormat: Text.PlainText
        font: messageTextEdit.font
        color: messageTextEdit.placeholderTextColor
        verticalAlignment: messageTextEdit.verticalAlignment
        visible: !messageTextEdit.length && !messageTextEdit.preeditText
        elide: Text.ElideRight
        renderType: messageTextEdit.renderType
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        onPressed: mouse => mouse.accepted = false
    }

    EmojiMonitor {
        id: emojiMonitor
        textDocument: messageTextEdit.textDocument
        onTextEmojiInserted: (start, end) => messageTextEdit.replaceEmoji(start, end)
    }
}
