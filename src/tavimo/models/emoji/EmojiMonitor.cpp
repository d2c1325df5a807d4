/*
 * Follows one document's contentsChange signal and scans the whole text anew on each change, which
 * is why the handler ignores the position and the counts it receives.
 */
#include "tavimo/models/emoji/EmojiMonitor.h"

#include "tavimo/text/TextConversions.h"

#include <QDebug>

EmojiMonitor::EmojiMonitor(QObject* parent) : QObject(parent) {}

void EmojiMonitor::setTextDocument(QQuickTextDocument* document) {
    if (linked_) {
        qWarning() << "Replacing the linked document for" << this << "(" << textDocument_.data()
                   << "). This is probably a mistake";
        // The handler reads linked_, not the sender, so a connection left in place would make
        // edits of the old document report the new one's emoji.
        disconnect(linked_, &QTextDocument::contentsChange, this, &EmojiMonitor::onDocumentChange);
    }
    linked_ = document != nullptr ? document->textDocument() : nullptr;
    if (linked_) {
        connect(linked_, &QTextDocument::contentsChange, this, &EmojiMonitor::onDocumentChange);
    }
    textDocument_ = document;
}

void EmojiMonitor::onDocumentChange(int, int, int) {
    if (!linked_) {
        return;
    }
    for (const auto& [start, end] : textforms::findEmojiRanges(linked_->toRawText())) {
        emit textEmojiInserted(static_cast<int>(start), static_cast<int>(end));
    }
}
