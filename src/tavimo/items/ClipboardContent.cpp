/*
 * Builds the clipboard data for copied text, and turns incoming clipboard or drag data into one
 * identified content. Where copying out is not allowed, just a random token goes into the data and
 * the text stays in this process, to be found again by that token. Incoming data is tried from the
 * most specific kind to the most general: token, Windows virtual files, local files, then the
 * formats in the order the source lists them. Token and text are globals without a lock, so the
 * functions that use them belong on one thread.
 */
#include "tavimo/items/ClipboardContent.h"

#include "tavimo/items/IdentifiedMimeContent.h"
#include "tavimo/text/TextConversions.h"

#include <QBuffer>
#include <QImage>
#include <QLoggingCategory>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>
#include <QtEndian>
#include <algorithm>

namespace clipboardcontent {

namespace {

Q_LOGGING_CATEGORY(lcClipboard, "tavimo.clipboard")

constexpr qsizetype kDescriptorSize = 592;
constexpr qsizetype kNameOffset = 72;
// Counted in UTF-16 units; the name fills the rest of the descriptor: 72 + 2 · 260 = 592.
constexpr qsizetype kLongestName = 260;

// The token of the last copy made without copying allowed, and its text.
QUuid currentToken;
// Kept until the next such copy replaces it, and handed out only for data that carries the
// matching token.
QByteArray internalText;

// Group 1 is the Windows format's name. Names followed by an index, as in the FileContents
// formats, match too.
const QRegularExpression& windowsFormat() {
    static const QRegularExpression pattern(QStringLiteral(R"re(application/x-qt-windows-mime;value="(\w+)")re"));
    return pattern;
}

// Message text as the editor takes it: nothing in it may become markup but its mentions.
IdentifiedMimeContent* internalRichText(const QByteArray& messageText) {
    return IdentifiedMimeContent::text(IdentifiedMimeContent::InternalRichText,
                                       textforms::messageTextToEditText(QString::fromUtf8(messageText)));
}

QString descriptorFileName(const QByteArray& block, qsizetype item) {
    // The block starts with a count of 4 bytes, so the name of item 1 begins at 4 + 592 + 72 =
    // 668. The caller makes sure that the block holds the whole descriptor.
    const char* units = block.constData() + 4 + item * kDescriptorSize + kNameOffset;
    QString name;
    for (qsizetype i = 0; i < kLongestName; ++i) {
        const char16_t unit = qFromLittleEndian<char16_t>(units + 2 * i);
        // A name that fills all 260 units has no closing zero; the loop's limit ends it.
        if (unit == 0) {
            break;
        }
        name += QChar(unit);
    }
    return name;
}

// The files of a FileGroupDescriptorW block; only descriptors that the block holds whole.
QList<IdentifiedMimeContent::File> virtualFiles(const QMimeData* data, const QByteArray& block) {
    QList<IdentifiedMimeContent::File> files;
    if (block.size() < 4) {
        return files;
    }
    // The count comes from the source and may exceed the data, so the loop is also bound by what
    // fits: a block of 1200 bytes holds (1200 - 4) / 592 = 2 whole descriptors, whatever the count
    // says.
    const quint32 count = qFromLittleEndian<quint32>(block.constData());
    const qsizetype whole = (block.size() - 4) / kDescriptorSize;
    for (qsizetype item = 0; item < std::min<qsizetype>(count, whole); ++item) {
        const QByteArray contents = data->data(
            QStringLiteral(R"(application/x-qt-windows-mime;value="FileContents";index=%1)").arg(item));
        // Null means that the source gave no contents for this index, and the file is left out. An
        // empty array that is not null is kept as an empty file.
        if (!contents.isNull()) {
            files.append({descriptorFileName(block, item), contents});
        }
    }
    return files;
}

QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Null tells the caller to try the next format.
IdentifiedMimeContent* byFormat(const QMimeData* data, const QString& format) {
    if (format == QLatin1String(kRichFormat)) {
        return internalRichText(data->data(format));
    }
    if (format == u"text/plain") {
        return IdentifiedMimeContent::text(IdentifiedMimeContent::PlainText, data->text());
    }
    if (format == u"text/uri-list") {
        return IdentifiedMimeContent::urls(data->urls());
    }
    if (format == u"application/x-qt-image") {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        return IdentifiedMimeContent::files({{QStringLiteral("image.png"), pngBytes(image)}});
    }
    return nullptr;
}

// Files from a file manager, which offers their paths as text as well; a link dragged from a
// page is still taken as the text it comes with.
bool onlyLocalFiles(const QMimeData* data) {
    const QList<QUrl> urls = data->urls();
    // The test for an empty list is needed because all_of is true for one. A mix of local files
    // and links gives false and is left to the format loop.
    return !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

} // namespace

// Carries two forms of the text: the program's own format, which keeps the mentions, and plain
// text for other programs. The caller owns the result.
QMimeData* richMimeData(const QString& richText) {
    auto* data = new QMimeData;
    data->setData(QLatin1String(kRichFormat), textforms::richTextToMessageText(richText));
    data->setText(textforms::richTextToPlainText(richText));
    return data;
}

QMimeData* tokenMimeData(const QByteArray& messageText) {
    // A new token for each copy, so that data from an earlier one no longer matches and cannot
    // fetch the newer text.
    currentToken = QUuid::createUuid();
    internalText = messageText;
    auto* data = new QMimeData;
    data->setData(QLatin1String(kTokenFormat), currentToken.toByteArray(QUuid::WithBraces));
    return data;
}

QMimeData* plainTextMimeData(const QString& text, bool copyOutAllowed) {
    if (!copyOutAllowed) {
        return tokenMimeData(text.toUtf8());
    }
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

std::optional<QByteArray> internalClipboardText(const QMimeData* data) {
    // Before the first such copy there is no token to compare with, so nothing matches.
    if (data == nullptr || currentToken.isNull() ||
        data->data(QLatin1String(kTokenFormat)) != currentToken.toByteArray(QUuid::WithBraces)) {
        return std::nullopt;
    }
    return internalText;
}

IdentifiedMimeContent* identifyWindowsVirtualFiles(const QMimeData* data) {
    for (const QString& format : data->formats()) {
        const auto match = windowsFormat().match(format);
        if (!match.hasMatch()) {
            continue;
        }
        if (match.captured(1) == u"PNG") {
            return IdentifiedMimeContent::files({{QStringLiteral("image.png"), data->data(format)}});
        }
        if (match.captured(1) == u"FileGroupDescriptorW") {
            const auto files = virtualFiles(data, data->data(format));
            // With no file to be had, the search goes on, and a PNG listed later can still be
            // taken.
            if (!files.isEmpty()) {
                return IdentifiedMimeContent::files(files);
            }
        }
    }
    return nullptr;
}

IdentifiedMimeContent* identifyMime(const QMimeData* data) {
    if (data == nullptr) {
        qCWarning(lcClipboard) << "identifyMime" << "(nullptr) was unexpected";
        return new IdentifiedMimeContent;
    }
    // Has to come first: this data holds only the token, which none of the later steps
    // understands.
    if (const auto text = internalClipboardText(data)) {
        return internalRichText(*text);
    }
    if (auto* files = identifyWindowsVirtualFiles(data)) {
        return files;
    }
    // Comes before the loop, where a text/plain listed first would turn the files into their
    // paths.
    if (onlyLocalFiles(data)) {
        return IdentifiedMimeContent::urls(data->urls());
    }
    // The first format that byFormat takes wins, so the source's order decides between text and
    // image.
    for (const QString& format : data->formats()) {
        if (auto* content = byFormat(data, format)) {
            return content;
        }
    }
    // Data of no known kind gives an empty content, not null, so callers need no null check.
    return new IdentifiedMimeContent;
}

} // namespace clipboardcontent
