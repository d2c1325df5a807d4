#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <utility>

namespace vantorel {
class Participant;
struct TextWithMentions;
} // namespace vantorel

// The three forms of a message text and the ways between them: the message text that the
// SDK stores (markdown, mentions as "@<id(name)>", emoji as characters), the editor's rich
// text (emoji as inline SVG images, mentions as pill images in participant links) and the
// display HTML of a message. Called on the GUI thread only.
namespace textforms {

// Code points in lower-case hexadecimal joined by "-" ("1f44d-1f3fb"), and back; a part
// that is no hexadecimal number becomes the code point 0.
QString toHexCodepoints(const QString& text);
QString fromHexCodepoints(const QString& hex);
QString stripVariationSelectors(QString text);

// Whether the whole text is one emoji of the catalogue (skin-tone forms included).
bool stringIsSingleEmoji(const QString& text);
// The emoji in the text as [start, end) pairs of UTF-16 indexes, the last emoji first.
QList<std::pair<qsizetype, qsizetype>> findEmojiRanges(const QString& text);

// "/images/emoji/<hex without variation selectors>.svg#<hex of the whole emoji>".
QString singleUnicodeEmojiToImagePath(const QString& emoji);
QString singleUnicodeEmojiToImage(const QString& emoji, int size);
// Every emoji of the text as an image tag of the size; all else unchanged.
QString unicodeEmojiToRichText(QString text, int size);

// The emoji image in the editor's rich text, and in markdown (with a colon and/or line feed
// right behind it).
const QRegularExpression& emojiImageInRichText();
const QRegularExpression& emojiImageInMarkdown();
// A mention pill back to its (escaped) markup, and back to the mentioned person's name.
const QRegularExpression& mentionPillMarkup();
const QRegularExpression& mentionPillName();

// Mention markup in message text: group 1 the participant id, group 2 the name (which may
// hold ")" when no ">" follows it).
const QRegularExpression& mentionMarkup();

// Emoji images of the pattern back to characters, then the rich text to plain text.
QString emojiImagesToPlainText(QString text, const QRegularExpression& pattern);
QString richTextEmojiToUnicode(const QString& text);
QString markdownEmojiToUnicode(const QString& text);

// "&", "<", ">" as entities, line feeds as "<br />".
QString escapeToHtml(QString text);
QString toWhitespacePreservingFormat(const QString& text);
// Every non-overlapping match replaced by what the callback gives for it (called left to
// right).
QString replaceMatches(const QString& text, const QRegularExpression& pattern,
                       const std::function<QString(const QRegularExpressionMatch&)>& replacement);

// The pill of a mention: markup is the plain mention markup (escaped here), id the
// participant id as it may stand in a URL.
QString mentionHtml(const QString& markup, const QString& id, int size);
// The pill of the participant, or the error pill ("?") without one.
QString participantMentionHtml(const vantorel::Participant* participant, int size);
// Each participant link of display HTML as a pill.
QString convertMentionLinkToImage(const QString& html, int size);
// Display HTML with emoji and mention images, links coloured.
QString formatLink(const QString& text, const QString& color, int pixelSize);

// Edit text: the pieces between mentions escaped, each mention as its raw markup.
QString messageToEditText(const vantorel::TextWithMentions& message);
// Edit text (with its mentions as the SDK found them) to the editor's rich text.
QString editTextToRichText(const vantorel::TextWithMentions& editText, int pixelSize);
// Message text whose mentions are not resolved (the program's own clipboard text) to edit
// text: every piece escaped, each mention markup kept as it stands.
QString messageTextToEditText(const QString& messageText);
// The editor's rich text to message text (UTF-8).
QByteArray richTextToMessageText(const QString& richText);
// The editor's rich text to plain text for other programs: "@" and the name for a mention.
QString richTextToPlainText(const QString& richText);

} // namespace textforms
