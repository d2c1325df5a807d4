import QtQuick
import Tavimo
import ".."

// The read-only, selectable, wrapping text of the pages, plain unless a user sets a rich format
// for mark-up the program made itself: texts that other people chose never load an address.
// Its selection is copied through the program's clipboard operation, which writes emoji as
// characters, not as their images; links are followed as TextLinks decides.
TextEdit {
    id: copyable

    property string fullText

    // Shows the text elided at the right to fit maxWidth (the current width when not given).
    function setText(inputText, maxWidth) {
        fullText = inputText
        metrics.elideWidth = maxWidth === undefined ? width : maxWidth
        metrics.text = inputText
        // Where not even the ellipsis fits, the ellipsis alone still shows that text is cut.
        text = metrics.elidedText === "" && inputText !== "" ? "…" : metrics.elidedText
    }

    // The selection as the copy keys copy it: HTML for rich text, less one final line feed.
    function selectionForCopy() {
        // Formatted text is HTML exactly when the text was taken for rich text.
        const selection = getFormattedText(selectionStart, selectionEnd)
        return selection.endsWith("\n") ? selection.slice(0, -1) : selection
    }

    function openLink(link) {
        const participantId = TextLinks.participantId(link)
        if (participantId !== "") {
            const contact = Manager.contactService?.getContact(participantId)
            if (contact)
                Manager.router.PushContact(contact)
            else
                console.error("No contact to open for a participant link")
            return
        }
        const url = TextLinks.externalUrl(link)
        if (url.toString() === "")
            console.log("A link of a scheme that is not opened from a text: " + TextLinks.scheme(link))
        else
            Qt.openUrlExternally(url)
    }

    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
    color: Theme.defaultColor
    font.pixelSize: Theme.textSize16

    Keys.onPressed: event => {
        if (event.matches(StandardKey.Copy)) {
            QMLHelpers.setClipboardText(selectionForCopy())
            event.accepted = true
        }
    }
    // Handling the hover gives the pointing hand over a link; nothing else is shown.
    onLinkHovered: {}
    onLinkActivated: link => openLink(link)

    TextMetrics {
        id: metrics
        font: copyable.font
        elide: Text.ElideRight
    }
}
