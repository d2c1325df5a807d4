/*
 * Gives QML one object whose methods mostly forward to textforms, desktophelpers and
 * clipboardcontent. Its state is two callbacks given at construction, one resolving mentions and
 * one allowing rich copies, and either may be unset. The clipboard and drop methods both end in
 * identifyMime, so pasted and dropped content is judged alike. What is worked out here is the
 * grapheme search, the choice of clipboard format and the debugger check.
 */
#include "tavimo/text/QMLHelpers.h"

#include "tavimo/items/ClipboardContent.h"
#include "tavimo/items/IdentifiedMimeContent.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/rooms/SearchTextState.h"
#include "tavimo/text/DesktopHelpers.h"
#include "tavimo/text/TextConversions.h"

#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QTextBoundaryFinder>

#include <csignal>

QMLHelpers::QMLHelpers(MentionResolver resolveMentions, CopyPasteAllowed copyPasteAllowed)
    : resolveMentions_(std::move(resolveMentions)), copyPasteAllowed_(std::move(copyPasteAllowed)) {}

// Steps back from the given position to the nearest grapheme boundary before it, so an emoji made
// of several code units counts as one unit. Gives -1 when there is no earlier boundary, as at
// position 0.
qsizetype QMLHelpers::graphemeClusterStart(const QString& text, qsizetype graphMeClusterEnd) const {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(graphMeClusterEnd);
    return finder.toPreviousBoundary();
}

bool QMLHelpers::stringIsSingleEmoji(const QString& text) const {
    return textforms::stringIsSingleEmoji(text);
}

bool QMLHelpers::isEmptyOrWhitespace(const QString& text) const {
    return text.isNull() || text.trimmed().isEmpty();
}

QString QMLHelpers::singleUnicodeEmojiToImagePath(const QString& emoji) const {
    return textforms::singleUnicodeEmojiToImagePath(emoji);
}

QString QMLHelpers::singleUnicodeEmojiToImage(const QString& emoji, int size) const {
    return textforms::singleUnicodeEmojiToImage(emoji, size);
}

QString QMLHelpers::unicodeEmojiToRichText(const QString& emoji, int size) const {
    return textforms::unicodeEmojiToRichText(emoji, size);
}

QString QMLHelpers::richTextEmojiToUnicode(const QString& text) const {
    return textforms::richTextEmojiToUnicode(text);
}

QString QMLHelpers::markdownEmojiToUnicode(const QString& text) const {
    return textforms::markdownEmojiToUnicode(text);
}

QString QMLHelpers::escapeRichText(const QString& text) const {
    return textforms::escapeToHtml(text);
}

QString QMLHelpers::toWhitespacePreservingFormat(const QString& text) const {
    return textforms::toWhitespacePreservingFormat(text);
}

QString QMLHelpers::formatLink(const QString& text, const QString& color, int pixelSize) const {
    return textforms::formatLink(text, color, pixelSize);
}

QString QMLHelpers::unwrapComSdkMessage(const QString& text, int pixelSize) const {
    // Without a messenger no mention can be resolved: the text is taken without mentions.
    vantorel::TextWithMentions editText{{}, text.toStdString()};
    // An empty std::function throws when called, hence the test. The resolver's result replaces
    // the whole value, text included.
    if (resolveMentions_) {
        editText = resolveMentions_(editText.text);
    }
    return textforms::editTextToRichText(editText, pixelSize);
}

QString QMLHelpers::formatAttachmentContext(const QString& author, const QString& room, const QDateTime& when) const {
    return desktophelpers::formatAttachmentContext(author, room, when);
}

QString QMLHelpers::formatSi(int value) const {
    return desktophelpers::formatSi(value);
}

QString QMLHelpers::formatIsoDateTime(const QDateTime& time) const {
    return desktophelpers::FormatIsoDateTime(time);
}

QString QMLHelpers::mentionImage(Contact* contact, int height) const {
    // A null contact is passed on as a null participant.
    return textforms::participantMentionHtml(contact != nullptr ? contact->participant().get() : nullptr, height);
}

void QMLHelpers::setClipboardText(const QString& text) const {
    // An unset callback counts as not allowed. In that case the rich text is first reduced to
    // message text and handed over as token data instead of rich data.
    QMimeData* data = copyPasteAllowed_ && copyPasteAllowed_()
                          ? clipboardcontent::richMimeData(text)
                          : clipboardcontent::tokenMimeData(textforms::richTextToMessageText(text));
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

IdentifiedMimeContent* QMLHelpers::identifyClipboardMime() const {
    return identifyMime(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
}

IdentifiedMimeContent* QMLHelpers::identifyDropEventMime(QDropEvent* event) const {
    // Without an event there is no MIME data to look at, and the result is null.
    return event != nullptr ? identifyMime(event->mimeData()) : nullptr;
}

IdentifiedMimeContent* QMLHelpers::identifyMime(const QMimeData* data) const {
    return clipboardcontent::identifyMime(data);
}

bool QMLHelpers::isLightColor(const QColor& color) const {
    return isLight(color);
}

bool QMLHelpers::directoryExists(const QString& path) const {
    return desktophelpers::directoryExists(path);
}

void QMLHelpers::debugBreak(const QString& /*context*/) const {
    // SIGTRAP ends a process by default when no debugger catches it, so it is raised just while
    // one is attached.
    if (debuggerAttached()) {
        std::raise(SIGTRAP);
    }
}

void QMLHelpers::debugBreak() const {
    debugBreak(QString());
}

QVariant QMLHelpers::tryParseHumanTime(const QString& time) const {
    return desktophelpers::tryParseHumanTime(time);
}

QVariant QMLHelpers::tryParseHumanDuration(const QString& duration) const {
    return desktophelpers::tryParseHumanDuration(duration);
}

SearchTextState* QMLHelpers::newSearchTextState(int startSymbolPosition) const {
    auto* state = new SearchTextState(startSymbolPosition, nullptr);
    // Having no parent and JavaScript ownership, the object is deleted by the garbage collector
    // once QML no longer refers to it.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
    return state;
}

bool QMLHelpers::debuggerAttached() {
    QFile status(QStringLiteral("/proc/self/status"));
    // A system without this file counts as not being debugged.
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    // readLine returns an empty array at the end, while a blank line still holds its newline.
    // Files under /proc report a size of zero, so the size cannot tell when to stop.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("TracerPid:")) {
            // "TracerPid:" is 10 characters long, and the trim drops the tab and the newline
            // around the number. A process id of 0 means that nothing traces this process.
            return line.mid(10).trimmed().toLongLong() != 0;
        }
    }
    return false;
}
