#include "tavimo/pdf/ExportMessage.h"

#include "communication-sdk/Attachment.h"
#include "communication-sdk/EmojiReaction.h"
#include "communication-sdk/MessageExpiryState.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/NameFormat.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "tavimo/models/messages/MessageNormal.h"
#include "tavimo/pdf/LayoutContext.h"
#include "tavimo/text/DesktopHelpers.h"
#include "tavimo/text/TextConversions.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QElapsedTimer>
#include <QGlyphRun>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

using desktophelpers::TakeFromBottom;
using desktophelpers::TakeFromTop;

constexpr double kHeaderLines = 1.3;
constexpr double kReplyHeaderLines = 2.3;
constexpr double kReactionLine = 1.1;
constexpr double kCornerRadius = 4.0;
const QColor kOwnColour(98, 220, 250);

QString nameOf(const std::shared_ptr<vantorel::Participant>& participant) {
    return participant ? QString::fromStdString(participant->getName(vantorel::FirstLast)) : QString();
}

// The image's size inside the box, keeping its aspect ratio; zero for no image.
QSizeF fitted(const QImage& image, double width, double height) {
    if (image.isNull() || image.height() == 0 || height == 0) {
        return {0, 0};
    }
    const double aspect = double(image.width()) / image.height();
    return aspect < width / height ? QSizeF(height * aspect, height) : QSizeF(width, width / aspect);
}

// Images are stored at the resolution of their printed size; smaller ones as they are.
QImage atResolution(const QImage& image, const QSizeF& printed, double resolution) {
    if (resolution > 0) {
        const QSize target(qRound(printed.width() * resolution / 72), qRound(printed.height() * resolution / 72));
        return target.width() >= image.width() ? image : image.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    const double divisor = std::abs(resolution);
    return image.scaled(qRound(image.width() / divisor), qRound(image.height() / divisor), Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
}

// PDF/A takes no transparency: the emoji's picture is laid onto the colour it stands on.
QImage emojiImage(const QString& emoji, const QSizeF& size, const QColor& background) {
    const QString path = QStringLiteral(":/images/emoji/%1.svg")
                             .arg(textforms::toHexCodepoints(textforms::stripVariationSelectors(emoji)));
    // Four pixels per point keep the picture sharp in print.
    const QSize pixels = (size * 4).toSize().expandedTo(QSize(1, 1));
    QImageReader reader(path);
    reader.setScaledSize(pixels);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        return {};
    }
    QImage flat(pixels, QImage::Format_RGB32);
    flat.fill(background);
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    return flat;
}

void drawRuns(QPainter* painter, const QTextLayout* layout, const QPointF& origin, int from, int length) {
    if (length <= 0) {
        return;
    }
    for (const QGlyphRun& run : layout->glyphRuns(from, length)) {
        painter->drawGlyphRun(origin, run);
    }
}

} // namespace

ExportMessage::ExportMessage(std::shared_ptr<vantorel::MessageNormal> sdkMessage, const LayoutContext& context)
    : message(std::move(sdkMessage)) {
    QElapsedTimer timer;
    timer.start();
    text = ::MessageNormal::getDisplayText(message, true);
    if (message->getExpiryState(false) == vantorel::MessageExpiryState::TooEarly) {
        text = context.notVisibleText(desktophelpers::toQDateTime(message->getVisibleNotBefore()));
    }
    textWidth = context.contentSize().width();
    textFont = context.font(FontKind::Normal);
    sendTime = desktophelpers::FormatIsoDateTime(QDateTime::fromMSecsSinceEpoch(message->getSent()));
    senderName = nameOf(message->getSender());
    headerWidth = context.textRowWidth({sendTime, senderName}, FontKind::Small);
    const double smallHeight = context.fontMetrics(FontKind::Small).height();
    reactionsHeight = double(message->getReactions().size()) * smallHeight * kReactionLine;
    if (const auto answered = message->getReplyTo()) {
        replyText = context.replyText(answered);
        headerWidth = std::max(headerWidth, context.textRowWidth({replyText}, FontKind::Small));
    }
    if (const auto room = context.roomOf(*message)) {
        for (const auto& participant : room->getMessageNotReadBy(message)) {
            notReadBy << nameOf(participant);
        }
    }
    for (const auto& reaction : message->getReactions()) {
        reactions.push_back({nameOf(reaction->getParticipant()), QString::fromStdString(reaction->getEmoji())});
    }
    const std::size_t total = measureAttachments(context);
    qDebug() << "Loaded " << attachments.size() << "/" << total << " attachments for message in " << timer.elapsed()
             << "ms";
}

ExportMessage::~ExportMessage() = default;

ExportMessage::AttachmentEntry ExportMessage::entryOf(vantorel::Attachment& attachment,
                                                     const LayoutContext& context) const {
    AttachmentEntry entry;
    if (context.showAttachmentHashes() || context.showAttachmentImages()) {
        const vantorel::SecureBytes content = attachment.getContent();
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(content.data()),
                                                         static_cast<qsizetype>(content.size()));
        if (context.showAttachmentHashes()) {
            entry.hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        }
        if (context.showAttachmentImages()) {
            // Decoding copies what it keeps, so the content may be wiped when it goes.
            entry.image = desktophelpers::TryLoadImageByMagic(bytes);
        }
    }
    if (context.showAttachmentNames()) {
        entry.name = QString::fromStdString(attachment.getFileName());
    }
    const QSizeF printed = fitted(entry.image, textWidth, context.settings().maxImageHeight);
    entry.imageHeight = printed.height();
    if (!entry.image.isNull()) {
        entry.image = atResolution(entry.image, printed, context.settings().imageResolution);
    }
    return entry;
}

std::size_t ExportMessage::measureAttachments(const LayoutContext& context) {
    const auto all = message->getAttachments(true);
    if (!context.attachmentsShown()) {
        return all.size();
    }
    for (const auto& attachment : all) {
        AttachmentEntry entry = entryOf(*attachment, context);
        attachmentsHeight += entry.imageHeight;
        attachmentsWidth =
            std::max(attachmentsWidth, fitted(entry.image, textWidth, context.settings().maxImageHeight).width());
        attachments.push_back(std::move(entry));
    }
    const double spacing = context.fontMetrics(FontKind::Small).lineSpacing();
    const int perEntry = (context.showAttachmentNames() ? 1 : 0) + (context.showAttachmentHashes() ? 1 : 0);
    for (AttachmentEntry& entry : attachments) {
        if ((context.imagesWithoutDetails() && !entry.image.isNull()) || perEntry == 0) {
            continue;
        }
        const QString hex = QString::fromLatin1(entry.hash.toHex());
        if (attachmentsWidth > context.textRowWidth({hex, entry.name}, FontKind::Small)) {
            entry.lines = 1;
            attachmentsHeight += spacing;
        } else {
            entry.lines = perEntry;
            attachmentsWidth = std::max({attachmentsWidth, context.textRowWidth({hex}, FontKind::Small),
                                         context.textRowWidth({entry.name}, FontKind::Small)});
            attachmentsHeight += perEntry * spacing;
        }
    }
    return all.size();
}

QTextDocument* ExportMessage::textDocument() const {
    if (!document) {
        document = std::make_unique<QTextDocument>();
        document->setDefaultFont(textFont);
        document->setTextWidth(textWidth);
        document->setHtml(text);
    }
    return document.get();
}

double ExportMessage::headerHeight() const {
    return (message->getReplyTo() ? kReplyHeaderLines : kHeaderLines) * kLineUnit;
}

QSizeF ExportMessage::drawSize() const {
    QTextDocument* laidOut = textDocument();
    const QSizeF size(std::max(attachmentsWidth, laidOut->idealWidth()),
                      laidOut->size().height() + headerHeight() + double(notReadBy.size()) * kLineUnit +
                          reactionsHeight + attachmentsHeight);
    qDebug() << "drawSize() = " << size << "for" << text.size() << "characters";
    return size;
}

QColor ExportMessage::bubbleColour() const {
    if (!message->isDecryptable()) {
        return Qt::red;
    }
    return message->isSentByMe() ? kOwnColour : QColor(Qt::lightGray);
}

void ExportMessage::draw(QPainter* painter, const QRectF& slot, const LayoutContext& context) {
    const double width = std::max(drawSize().width(), context.messageMinimumWidth);
    QRectF area = slot;
    if (message->isSentByMe()) {
        area.setLeft(area.right() - width);
    } else {
        area.setWidth(width);
    }
    const QColor colour = bubbleColour();
    const QRectF header = TakeFromTop(area, headerHeight());
    const QRectF reactionStrip = TakeFromBottom(area, reactionsHeight);
    const QRectF notReadStrip = TakeFromBottom(area, double(notReadBy.size()) * kLineUnit);
    QRectF bubble = area;
    const QRectF attachmentStrip = TakeFromTop(area, attachmentsHeight);
    const QRectF textRect = area;

    QPainterPath rounded;
    rounded.addRoundedRect(bubble, kCornerRadius, kCornerRadius);
    painter->fillPath(rounded, colour);

    const QFont saved = painter->font();
    painter->setFont(context.font(FontKind::Small));
    painter->save();
    painter->setClipPath(rounded);
    drawAttachments(painter, attachmentStrip, context);
    painter->restore();
    drawHeader(painter, header);
    drawNotReadBy(painter, notReadStrip, context);
    painter->setFont(saved);

    QTextDocument* laidOut = textDocument();
    for (QTextBlock block = laidOut->begin(); block.isValid(); block = block.next()) {
        drawTextLayout(painter, textRect, block.layout(), block.text(), colour);
    }
    drawReactions(painter, reactionStrip, context);
}

void ExportMessage::drawAttachments(QPainter* painter, const QRectF& strip, const LayoutContext& context) const {
    const double spacing = context.fontMetrics(FontKind::Small).lineSpacing();
    double offset = 0.0;
    for (const AttachmentEntry& entry : attachments) {
        if (!entry.image.isNull()) {
            const QSizeF size = fitted(entry.image, attachmentsWidth, entry.imageHeight);
            const QRectF target(strip.center().x() - size.width() / 2, strip.top() + offset, size.width(),
                                size.height());
            painter->drawImage(target, entry.image);
            offset += size.height();
        }
        const QRectF lines(strip.left(), strip.top() + offset, attachmentsWidth, entry.lines * spacing);
        painter->drawText(lines, Qt::AlignLeft | Qt::AlignTop, entry.name);
        painter->drawText(lines, entry.lines == 2 ? Qt::AlignLeft | Qt::AlignBottom : Qt::AlignRight | Qt::AlignTop,
                          QString::fromLatin1(entry.hash.toHex()));
        offset += entry.lines * spacing;
    }
}

void ExportMessage::drawHeader(QPainter* painter, const QRectF& strip) const {
    painter->drawText(strip, Qt::AlignLeft | Qt::AlignTop, senderName);
    painter->drawText(strip, Qt::AlignRight | Qt::AlignTop, sendTime);
    if (!replyText.isEmpty()) {
        painter->drawText(strip, Qt::AlignLeft | Qt::AlignBottom, replyText);
    }
}

void ExportMessage::drawNotReadBy(QPainter* painter, QRectF strip, const LayoutContext& context) const {
    if (notReadBy.isEmpty()) {
        return;
    }
    QRectF label = strip;
    for (const QString& name : notReadBy) {
        const QRectF line = TakeFromTop(strip, kLineUnit).adjusted(0, 0, 0, kLineUnit);
        QRectF bounds;
        painter->drawText(line, Qt::AlignRight | Qt::AlignTop, name, &bounds);
        label.setRight(std::min(label.right(), bounds.left()));
    }
    label.setRight(label.right() - kLineUnit / 2);
    painter->drawText(label.adjusted(0, 0, 0, kLineUnit), Qt::AlignRight | Qt::AlignTop, context.notReadByLabel());
}

void ExportMessage::drawReactions(QPainter* painter, QRectF strip, const LayoutContext& context) const {
    const QFont small = context.font(FontKind::Small);
    const double lineHeight = context.fontMetrics(FontKind::Small).height() * kReactionLine;
    for (const auto& [who, emoji] : reactions) {
        const QString line = QStringLiteral("%1 reacted with %2").arg(who, emoji);
        QTextLayout layout(line, small, painter->device());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        drawTextLayout(painter, TakeFromTop(strip, lineHeight), &layout, line, Qt::white);
    }
}

void ExportMessage::drawTextLayout(QPainter* painter, const QRectF& rect, const QTextLayout* layout,
                                   const QString& line, const QColor& background) const {
    auto ranges = textforms::findEmojiRanges(line);
    std::ranges::sort(ranges);
    const QPointF origin = rect.topLeft() + layout->position();
    int position = 0;
    for (const auto& [start, end] : ranges) {
        drawRuns(painter, layout, origin, position, int(start) - position);
        const QList<QGlyphRun> runs = layout->glyphRuns(int(start), int(end - start));
        const QString emoji = line.mid(start, end - start);
        if (runs.size() == 1) {
            const QRectF box = runs.front().boundingRect().translated(origin);
            painter->drawImage(box, emojiImage(emoji, box.size(), background));
        } else {
            qWarning() << "Emoji" << emoji << "did not resolve to a single glyph";
        }
        position = int(end);
    }
    drawRuns(painter, layout, origin, position, int(line.size()) - position);
}
