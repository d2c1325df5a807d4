#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <string>

#include "communication-sdk/TextWithMentions.h"

class Contact;
class IdentifiedMimeContent;
class QDropEvent;
class QMimeData;
class SearchTextState;

// QML knows the class as a type, which needs the complete types of its invokables.
Q_MOC_INCLUDE("tavimo/models/contacts/Contact.h")
Q_MOC_INCLUDE("tavimo/items/IdentifiedMimeContent.h")
Q_MOC_INCLUDE(<QDropEvent>)
Q_MOC_INCLUDE("tavimo/models/rooms/SearchTextState.h")

// Text, emoji, mention, clipboard and small helpers for QML, published once as the context
// property "QMLHelpers". GUI thread only.
class QMLHelpers : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

public:
    // The text's mentions as the messenger resolves them (empty without a messenger).
    using MentionResolver = std::function<vantorel::TextWithMentions(const std::string& text)>;
    // Whether the server lets copied text leave the program.
    using CopyPasteAllowed = std::function<bool()>;

    QMLHelpers(MentionResolver resolveMentions, CopyPasteAllowed copyPasteAllowed);

    Q_INVOKABLE qsizetype graphemeClusterStart(const QString& text, qsizetype graphMeClusterEnd) const;
    Q_INVOKABLE bool stringIsSingleEmoji(const QString& text) const;
    Q_INVOKABLE bool isEmptyOrWhitespace(const QString& text) const;
    Q_INVOKABLE QString singleUnicodeEmojiToImagePath(const QString& emoji) const;
    Q_INVOKABLE QString singleUnicodeEmojiToImage(const QString& emoji, int size) const;
    Q_INVOKABLE QString unicodeEmojiToRichText(const QString& emoji, int size) const;
    Q_INVOKABLE QString richTextEmojiToUnicode(const QString& text) const;
    Q_INVOKABLE QString markdownEmojiToUnicode(const QString& text) const;
    Q_INVOKABLE QString escapeRichText(const QString& text) const;
    Q_INVOKABLE QString toWhitespacePreservingFormat(const QString& text) const;
    Q_INVOKABLE QString formatLink(const QString& text, const QString& color, int pixelSize) const;
    Q_INVOKABLE QString unwrapComSdkMessage(const QString& text, int pixelSize) const;
    Q_INVOKABLE QString formatAttachmentContext(const QString& author, const QString& room,
                                                const QDateTime& when) const;
    Q_INVOKABLE QString formatSi(int value) const;
    // The time as "yyyy-MM-ddThh:mm:ss" and its offset from UTC as "+hh:mm" (Qt 6.4's date
    // formats have no token for it).
    Q_INVOKABLE QString formatIsoDateTime(const QDateTime& time) const;
    Q_INVOKABLE QString mentionImage(Contact* contact, int height) const;
    Q_INVOKABLE void setClipboardText(const QString& text) const;
    Q_INVOKABLE IdentifiedMimeContent* identifyClipboardMime() const;
    Q_INVOKABLE IdentifiedMimeContent* identifyDropEventMime(QDropEvent* event) const;
    // The state of a mention search that starts at the editor position; QML owns it, so that
    // it goes when the composer lets go of it.
    Q_INVOKABLE SearchTextState* newSearchTextState(int startSymbolPosition) const;
    Q_INVOKABLE bool isLightColor(const QColor& color) const;
    // Light enough for black text on it. Here, so that the mention pills use it without the
    // helpers' other parts.
    static bool isLight(const QColor& color) { return color.isValid() && color.toHsl().lightness() > 149; }
    Q_INVOKABLE bool directoryExists(const QString& path) const;
    Q_INVOKABLE void debugBreak(const QString& context) const;
    Q_INVOKABLE void debugBreak() const;
    Q_INVOKABLE QVariant tryParseHumanTime(const QString& time) const;
    Q_INVOKABLE QVariant tryParseHumanDuration(const QString& duration) const;

    IdentifiedMimeContent* identifyMime(const QMimeData* data) const;

    // Whether a debugger traces this process (Linux: "TracerPid" of /proc/self/status).
    static bool debuggerAttached();

private:
    MentionResolver resolveMentions_;
    CopyPasteAllowed copyPasteAllowed_;
};
