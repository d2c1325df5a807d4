/*
 * Converts message text between its stored form, escaped edit text, rich text with images, and
 * plain text. On the way to rich text, emoji become image tags whose URL fragment keeps their code
 * points, and mentions become linked images whose source keeps the markup. The way back reads both
 * out of the image sources with the patterns here, then lets QTextDocument resolve the remaining
 * tags and entities. The functions that build tags and the patterns that read them must therefore
 * change together.
 */
#include "tavimo/text/TextConversions.h"

#include "tavimo/emoji/EmojiTables.h"

#include "communication-sdk/Participant.h"
#include "communication-sdk/TextWithMentions.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace textforms {

namespace {

// Upper limit, in UTF-16 units, of the stretch that findEmojiRanges looks up; a longer catalogue
// entry would not be found whole.
constexpr qsizetype kLongestEmoji = 20;
// Zero-width characters that mentionHtml puts around a pill. The two pill patterns take them into
// the match, so they vanish with the pill on the way back.
const QChar kPillStart(0x200C);
const QChar kPillEnd(0x200D);

const QRegularExpression& variationSelectors() {
    static const QRegularExpression pattern(QStringLiteral("[\uFE0E\uFE0F]"));
    return pattern;
}

// Group 1 is the percent-encoded id, group 2 the link text, which must hold no tag.
const QRegularExpression& mentionLink() {
    static const QRegularExpression pattern(QStringLiteral(R"re(<a href="participant:\/\/([^"]+)">([^<]+)<\/a>)re"));
    return pattern;
}

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// The mention pieces of a message: the text between its n mentions (n + 1 pieces).
QStringList textPieces(const vantorel::TextWithMentions& message) {
    QStringList pieces;
    for (const std::string& piece : vantorel::splitMentionText(message)) {
        pieces.append(fromUtf8(piece));
    }
    return pieces;
}

// "@" stays readable while other reserved characters are encoded: "a b@c" becomes "a%20b@c".
QString idForUrl(const QString& id) {
    return QString::fromLatin1(QUrl::toPercentEncoding(id, "@"));
}

// A piece of edit text is escaped already, its line breaks "<br />"; any other "<" or ">"
// comes from markup that was not resolved to a mention (or from text that was never
// escaped) and must not become a tag.
QString neutraliseTags(QString piece) {
    // The lookarounds spare exactly "<br />": "<b>x<br />" becomes "&lt;b&gt;x<br />".
    static const QRegularExpression openingBracket(QStringLiteral("<(?!br />)"));
    static const QRegularExpression closingBracket(QStringLiteral("(?<!<br /)>"));
    return piece.replace(openingBracket, QStringLiteral("&lt;")).replace(closingBracket, QStringLiteral("&gt;"));
}

// Whether an emoji of the catalogue may start with the character: most characters of a text
// begin none, and one look-up then spares one per possible length. A surrogate is not judged.
bool mayStartEmoji(QChar character) {
    if (character.isSurrogate()) {
        return true;
    }
    const QStringView first(&character, 1);
    const auto before = [](const QString& entry, QStringView wanted) { return QStringView(entry) < wanted; };
    // Needs the catalogue sorted by QString's "<". Entries beginning with the character sort
    // directly from it onwards, so if there is one, the lower bound is such an entry.
    const QString* found =
        std::lower_bound(emojiCatalogue.sortedBegin, emojiCatalogue.sortedEnd, first, before);
    return found != emojiCatalogue.sortedEnd && QStringView(*found).startsWith(first);
}

} // namespace

QString toHexCodepoints(const QString& text) {
    QString result;
    // UCS-4 joins surrogate pairs first, so a character outside the basic plane gives one number,
    // not two.
    for (const char32_t codePoint : text.toUcs4()) {
        if (!result.isEmpty()) {
            result += u'-';
        }
        result += QString::number(static_cast<uint>(codePoint), 16);
    }
    return result;
}

QString fromHexCodepoints(const QString& hex) {
    QList<char32_t> codePoints;
    // An empty string still splits into one empty part and so gives a single null character, not
    // an empty result.
    for (const QString& part : hex.split(u'-')) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        codePoints.append(ok ? value : 0);
    }
    return QString::fromUcs4(codePoints.constData(), codePoints.size());
}

QString stripVariationSelectors(QString text) {
    return text.remove(variationSelectors());
}

bool stringIsSingleEmoji(const QString& text) {
    return findEmojiSequence(emojiCatalogue, text).has_value();
}

QList<std::pair<qsizetype, qsizetype>> findEmojiRanges(const QString& text) {
    QList<std::pair<qsizetype, qsizetype>> ranges;
    for (qsizetype p = 0; p < text.size(); ++p) {
        if (!mayStartEmoji(text.at(p))) {
            continue;
        }
        // Longest stretch first, so that an emoji with a skin tone is taken whole and not cut
        // after its base character.
        for (qsizetype n = std::min(kLongestEmoji, text.size() - p); n > 0; --n) {
            if (findEmojiSequence(emojiCatalogue, QStringView(text).sliced(p, n))) {
                ranges.append({p, p + n});
                // The loop's own increment adds the last step: an emoji of 4 units at 3 gives {3,
                // 7}, p becomes 6 and the search goes on at 7.
                p += n - 1;
                break;
            }
        }
    }
    // Back to front, so that a caller can replace each range in turn without shifting those still
    // to come.
    std::reverse(ranges.begin(), ranges.end());
    return ranges;
}

// The file name drops the variation selectors, while the fragment keeps them so that the way back
// restores the exact characters: U+2764 U+FE0F gives "/images/emoji/2764.svg#2764-fe0f".
QString singleUnicodeEmojiToImagePath(const QString& emoji) {
    return QStringLiteral("/images/emoji/%1.svg#%2")
        .arg(toHexCodepoints(stripVariationSelectors(emoji)), toHexCodepoints(emoji));
}

QString singleUnicodeEmojiToImage(const QString& emoji, int size) {
    return QStringLiteral(R"(<img height="%1" width="%1" src="%2" />)")
        .arg(QString::number(size), singleUnicodeEmojiToImagePath(emoji));
}

QString unicodeEmojiToRichText(QString text, int size) {
    for (const auto& [start, end] : findEmojiRanges(text)) {
        text.replace(start, end - start, singleUnicodeEmojiToImage(text.sliced(start, end - start), size));
    }
    return text;
}

// Expects src, width and height in the order in which QTextDocument writes them, not the order of
// singleUnicodeEmojiToImage. Group 1 is the fragment with the full code points.
const QRegularExpression& emojiImageInRichText() {
    static const QRegularExpression pattern(
        QStringLiteral(R"re(<img src="/images/emoji/[0-9a-f\-]+.svg#([0-9a-f\-]+)" width="\d+" height="\d+" />)re"));
    return pattern;
}

const QRegularExpression& emojiImageInMarkdown() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(!\[image\]\(/images/emoji/[0-9a-f\-]+.svg#([0-9a-f\-]+)\)(:?\n)?)"));
    return pattern;
}

// Group 1 is the image source behind the size, which is the markup still escaped; it becomes "<"
// and ">" again only when the HTML is parsed.
const QRegularExpression& mentionPillMarkup() {
    static const QRegularExpression pattern(QStringLiteral(
        R"(\x{200C}?<a href="participant:[^"]*"><img src=\"image:\/\/mention\/\d+\/([^"]+)\"[^>]+><\/a>\x{200D}?)"));
    return pattern;
}

const QRegularExpression& mentionPillName() {
    static const QRegularExpression pattern(QStringLiteral(
        R"(\x{200C}?<a href="participant:[^"]*"><img src="image://mention/\d+/[^(]+\(([^)]+)\)&gt;"[^>]+><\/a>\x{200D}?)"));
    return pattern;
}

// In the name, a ")" is taken together with the character after it unless that is ">": "@<ann(Bo
// (x) C)>" gives "ann" and "Bo (x) C".
const QRegularExpression& mentionMarkup() {
    static const QRegularExpression pattern(QStringLiteral(R"(@<([^(]+)\(((?:(?:[^)])|(?:\)[^>]))*)\)>)"));
    return pattern;
}

// Emoji go back to characters before the HTML is parsed, because plain text from QTextDocument no
// longer holds an image's source. The text is searched afresh after each replacement, since the
// offsets have moved.
QString emojiImagesToPlainText(QString text, const QRegularExpression& pattern) {
    for (auto match = pattern.match(text); match.hasMatch(); match = pattern.match(text)) {
        text.replace(match.capturedStart(), match.capturedLength(), fromHexCodepoints(match.captured(1)));
    }
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

QString richTextEmojiToUnicode(const QString& text) {
    return emojiImagesToPlainText(text, emojiImageInRichText());
}

QString markdownEmojiToUnicode(const QString& text) {
    return emojiImagesToPlainText(text, emojiImageInMarkdown());
}

QString escapeToHtml(QString text) {
    // The ampersand goes first; otherwise the "&" of a fresh "&lt;" would be escaped again to
    // "&amp;lt;".
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'\n', QStringLiteral("<br />"));
}

QString toWhitespacePreservingFormat(const QString& text) {
    return QStringLiteral("<p style='white-space: pre-wrap'>") + text + QStringLiteral("</p>");
}

QString replaceMatches(const QString& text, const QRegularExpression& pattern,
                       const std::function<QString(const QRegularExpressionMatch&)>& replacement) {
    // All matches are collected against the unchanged text and then replaced from the last to the
    // first, so their offsets stay valid whatever the length of the replacements.
    QList<std::pair<QRegularExpressionMatch, QString>> replacements;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        replacements.append({match, replacement(match)});
    }
    QString result = text;
    for (auto it = replacements.crbegin(); it != replacements.crend(); ++it) {
        result.replace(it->first.capturedStart(), it->first.capturedLength(), it->second);
    }
    return result;
}

// The markup is escaped, quotes included, so that it cannot end the src attribute. The id goes in
// as it is, so callers pass it percent-encoded or empty.
QString mentionHtml(const QString& markup, const QString& id, int size) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(size);
    const double height = QFontMetricsF(font).height() * 0.9;
    // One substitution pass, so that a "%3" in a name stays text.
    return kPillStart +
           QStringLiteral(R"(<a href="participant://%4"><img src="image://mention/%1/%2" height="%3" )"
                          R"(style="vertical-align: bottom"/></a>)")
               .arg(QString::number(size), markup.toHtmlEscaped(), QString::number(height, 'g', -1), id) +
           kPillEnd;
}

QString participantMentionHtml(const vantorel::Participant* participant, int size) {
    if (participant == nullptr) {
        return mentionHtml(QStringLiteral("?"), QString(), size);
    }
    // The markup carries the id as the participant gives it; only the link's id is encoded.
    return mentionHtml(fromUtf8(participant->getMentionText()), idForUrl(fromUtf8(participant->getId())), size);
}

QString convertMentionLinkToImage(const QString& html, int size) {
    return replaceMatches(html, mentionLink(), [size](const QRegularExpressionMatch& match) {
        const QString id = match.captured(1);
        // The link's id is decoded for the markup and stays encoded for the new link: "a%20b@c"
        // with the text "Ann" gives "@<a b@c(Ann)>".
        const QString markup = QStringLiteral("@<%1(%2)>").arg(QUrl::fromPercentEncoding(id.toUtf8()), match.captured(2));
        return mentionHtml(markup, id, size);
    });
}

// Takes text that is HTML already. Emoji are replaced before the pills exist, as an emoji in a
// pill's src attribute would otherwise become a tag inside a tag.
QString formatLink(const QString& text, const QString& color, int pixelSize) {
    return QStringLiteral("<html><head><style>a { color:%1 }</style></head><body>").arg(color) +
           convertMentionLinkToImage(unicodeEmojiToRichText(text, pixelSize), pixelSize) +
           QStringLiteral("</body></html>");
}

QString messageToEditText(const vantorel::TextWithMentions& message) {
    const QStringList pieces = textPieces(message);
    QString result;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        result += escapeToHtml(pieces[i]);
        // There is one piece more than there are mentions, so the last piece has none behind it.
        if (i < static_cast<qsizetype>(message.mentions.size())) {
            const auto& participant = message.mentions[static_cast<std::size_t>(i)]->getParticipant();
            result += participant ? fromUtf8(participant->getMentionText()) : QString();
        }
    }
    return result;
}

QString editTextToRichText(const vantorel::TextWithMentions& editText, int pixelSize) {
    const QStringList pieces = textPieces(editText);
    QString result = QStringLiteral("<p style='white-space: pre-wrap'>");
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Brackets are neutralised before the emoji images go in, or the new image tags would be
        // turned into text too. Pills are added outside the pieces and pass through neither step.
        result += unicodeEmojiToRichText(neutraliseTags(pieces[i]), pixelSize);
        if (i < static_cast<qsizetype>(editText.mentions.size())) {
            result += participantMentionHtml(editText.mentions[static_cast<std::size_t>(i)]->getParticipant().get(),
                                             pixelSize);
        }
    }
    return result + QStringLiteral("</p>");
}

// Walks from mention to mention, with position at the end of the last one: "a<b @<x(Y)>!" becomes
// "a&lt;b @<x(Y)>!".
QString messageTextToEditText(const QString& messageText) {
    QString result;
    qsizetype position = 0;
    for (auto it = mentionMarkup().globalMatch(messageText); it.hasNext();) {
        const auto match = it.next();
        result += escapeToHtml(messageText.sliced(position, match.capturedStart() - position)) + match.captured(0);
        position = match.capturedEnd();
    }
    return result + escapeToHtml(messageText.sliced(position));
}

QByteArray richTextToMessageText(const QString& richText) {
    QString text = richText;
    // Pills are resolved while their markup is still escaped; the parsing that follows turns
    // "&lt;" into "<", whereas a bare "<" would be read as a tag.
    text.replace(mentionPillMarkup(), QStringLiteral("\\1"));
    return richTextEmojiToUnicode(text).toUtf8();
}

QString richTextToPlainText(const QString& richText) {
    QString text = richText;
    // Only the name is kept, and entities in it are resolved by the parsing that follows.
    text.replace(mentionPillName(), QStringLiteral("@\\1"));
    return richTextEmojiToUnicode(text);
}

} // namespace textforms
