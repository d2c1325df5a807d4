/*
 * Turns an SDK message into the text to show. getDisplayText first asks placeholderText whether
 * something stands in for the content, and only without such a text does getFormattedText read the
 * message. For rich output, markdown uses the SDK's HTML with one tag renamed, while other text
 * goes through toRichText, which cuts it at the mentions, escapes each stretch and then has
 * makeLinksRich link the addresses. Plain output gets neither escaping nor links.
 */
#include "tavimo/models/MessageNormal.h"

#include "tavimo/text/TextConversions.h"

#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageExpiryState.h"
#include "communication-sdk/MessageFormat.h"
#include "communication-sdk/MessageNormal.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Group 1 holds the slash of a closing tag or nothing, so one replacement renames both the opening
// and the closing tag.
const QRegularExpression& strikethroughTag() {
    static const QRegularExpression pattern(QStringLiteral("<(/?)del>"));
    return pattern;
}

// Group 2 is the scheme with its "://", and makeLinksRich relies on that number. It is optional,
// so bare host names and mail addresses match as well.
const QRegularExpression& linkPattern() {
    static const QRegularExpression pattern(QStringLiteral(
        R"((([a-z]+:\/\/)?((www\.)?[-a-zA-Z0-9@:%._\+~#=]{2,256}\.[a-z]{2,6}\b([-a-zA-Z0-9@:%_\+.~#?&//=]*))))"));
    return pattern;
}

// MessageNormal is not a QObject and has no tr, so the translation context is named by hand.
QString translated(const char* text) {
    return QCoreApplication::translate("MessageNormal", text);
}

// Only web addresses become links with the scheme they carry; "javascript://…" and other
// schemes stay text.
bool isWebScheme(const QString& scheme) {
    return scheme == u"http://" || scheme == u"https://";
}

} // namespace

// The order of the checks decides: undecryptable comes before deleted, and both apply to own
// messages too, while expiry counts only for messages of others. No value means that the real text
// may be shown.
std::optional<QString> MessageNormal::placeholderText(bool decryptable, int status, bool own, int expiry, bool rich) {
    const QString open = rich ? QStringLiteral("<i>") : QString();
    const QString close = rich ? QStringLiteral("</i>") : QString();
    if (!decryptable) {
        return open + translated("Message could not be decrypted, please contact sender") + close;
    }
    if (status == vantorel::ChatMessageStatusDeleted) {
        return open + translated("This message has been deleted") + close;
    }
    if (own) {
        return std::nullopt;
    }
    // expiry is an int so that the header can do without the SDK's enum; getDisplayText casts it
    // one way and this line casts it back.
    switch (static_cast<vantorel::MessageExpiryState>(expiry)) {
    case vantorel::MessageExpiryState::Normal:
    case vantorel::MessageExpiryState::Visible:
        return std::nullopt;
    case vantorel::MessageExpiryState::TooEarly:
    case vantorel::MessageExpiryState::NotOpened:
        return translated("This message is currently locked");
    case vantorel::MessageExpiryState::Expired:
        return translated("This message is no longer available");
    default:
        // An empty string is not the same as no value: a state not listed above shows blank text
        // instead of the message's content.
        return QString();
    }
}

QString MessageNormal::getDisplayText(const std::shared_ptr<vantorel::MessageNormal>& message, bool rich) {
    const bool own = message->isSentByMe();
    // The SDK is not asked for the expiry of own messages; Normal stands in, and placeholderText
    // returns before it looks at it.
    const auto expiry = own ? vantorel::MessageExpiryState::Normal : message->getExpiryState(true);
    if (auto placeholder =
            placeholderText(message->isDecryptable(), message->getStatus(), own, static_cast<int>(expiry), rich)) {
        return *placeholder;
    }
    return getFormattedText(message, rich);
}

QString MessageNormal::getFormattedText(const std::shared_ptr<vantorel::MessageNormal>& message, bool rich) {
    if (message->getFormat() == vantorel::Markdown) {
        if (!rich) {
            return QString::fromStdString(message->getPlainText());
        }
        return markdownHtmlToRichText(QString::fromStdString(message->getHtmlText()));
    }
    const QString text = QString::fromStdString(message->getMessageText());
    return rich ? toRichText(text) : text;
}

QString MessageNormal::markdownHtmlToRichText(QString html) {
    return html.replace(strikethroughTag(), QStringLiteral("<\\1s>"));
}

QString MessageNormal::toRichText(const QString& text) {
    QString result;
    qsizetype position = 0;
    for (auto it = textforms::mentionMarkup().globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // Escaping must come before linking, or the new link tags would be escaped along with the
        // text.
        result += makeLinksRich(textforms::escapeToHtml(text.sliced(position, match.capturedStart() - position)));
        // The id and name come from the sender: neither may open a tag or leave the address.
        result += QStringLiteral(R"(<a href="participant://%1">%2</a>)")
                      .arg(QString::fromLatin1(QUrl::toPercentEncoding(match.captured(1), "@")),
                           match.captured(2).toHtmlEscaped());
        position = match.capturedEnd();
    }
    // The rest after the last mention, or the whole text when there was none.
    result += makeLinksRich(textforms::escapeToHtml(text.sliced(position)));
    // Done last, because a break tag put in earlier would be escaped like the text around it.
    return result.replace(u'\n', QStringLiteral("<br/>"));
}

QString makeLinksRich(const QString& text) {
    return textforms::replaceMatches(text, linkPattern(), [](const QRegularExpressionMatch& match) {
        const QString matched = match.captured(0);
        QString target;
        // capturedStart is -1 when the optional scheme group took no part in the match.
        if (match.capturedStart(2) >= 0) {
            if (!isWebScheme(match.captured(2))) {
                return matched;
            }
            target = matched;
        } else {
            // Without a scheme, an "@" in the match decides between a mail and a web address.
            target = (matched.contains(u'@') ? QStringLiteral("mailto:") : QStringLiteral("https://")) + matched;
        }
        // The pattern admits no quotes or angle brackets, so a match cannot close the href. Both
        // values go into one arg call: an address may contain "%2F", whose "%2" a chained second
        // call would take for a placeholder.
        return QStringLiteral(R"(<a href="%1">%2</a>)").arg(target, matched);
    });
}
