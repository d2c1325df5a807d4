#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace vantorel {
class MessageNormal;
} // namespace vantorel

// The desktop side of a chat message; for now the text it shows: placeholders for messages
// that cannot or may not be shown, the SDK's HTML of markdown, and escaped plain text with
// mention and web links.
class MessageNormal {
public:
    // Rich: the HTML subset of QML text; otherwise plain text (notifications, export).
    static QString getDisplayText(const std::shared_ptr<vantorel::MessageNormal>& message, bool rich);
    static QString getFormattedText(const std::shared_ptr<vantorel::MessageNormal>& message, bool rich);
    static QString toRichText(const QString& text);
    // The SDK's HTML of a markdown message as QML shows it (struck-through text as "s").
    static QString markdownHtmlToRichText(QString html);

    // What stands in place of the text, if anything, for a message in this state: expiry is
    // the SDK's expiry state of the message.
    static std::optional<QString> placeholderText(bool decryptable, int status, bool own, int expiry, bool rich);
};

// Web and mail addresses in escaped text as links.
QString makeLinksRich(const QString& text);
