/*
 * Turns a chat message into a block of the PDF that can be cut across pages. The constructor
 * collects names, text and attachments and measures them; drawSize and breakPoints add up those
 * measures, and drawPart lays out the strips from the same ones and draws what falls in its part.
 * From top to bottom stand the header, the attachments, the text, the not-read names and the
 * reactions. A change to the height of one strip must reach the measuring, the break points and
 * the drawing alike, or cuts would run through content.
 */
#include "tavimo/pdf/ExportMessage.h"

#include "communication-sdk/Attachment.h"
#include "communication-sdk/EmojiReaction.h"
#include "communication-sdk/MessageExpiryState.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/NameFormat.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "tavimo/models/export/RoomJsonExporter.h"
#include "tavimo/models/messages/Attachment.h"
#include "tavimo/models/messages/MessageNormal.h"
#include "tavimo/pdf/ExportText.h"
#include "tavimo/pdf/LayoutContext.h"
#include "tavimo/text/DesktopHelpers.h"
#include "tavimo/text/TextConversions.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <algorithm>
#include <cmath>

namespace {

using desktophelpers::TakeFromBottom;
using desktophelpers::TakeFromTop;

// The header's heights are in units of kLineUnit: 1.3 * 7 = 9.1, or 16.1 with a reply. The
// reaction line is a factor of the small font's height instead.
constexpr double kHeaderLines = 1.3;
constexpr double kReplyHeaderLines = 2.3;
constexpr double kReactionLine = 1.1;
constexpr double kCornerRadius = 4.0;
// Rounding that a part's edges may have when telling what lies wholly in it.
constexpr double kTolerance = 0.01;
const QColor kOwnColour(98, 220, 250);

QString nameOf(const std::shared_ptr<vantorel::Participant>& participant) {
    return participant ? QString::fromStdString(participant->getName(vantorel::FirstLast)) : QString();
}

// The picture's size inside the box, keeping its aspect ratio; zero for no picture.
QSizeF fitted(const QSize& picture, double width, double height) {
    // The height is tested because the comparison below divides by it. An invalid size counts as
    // empty as well.
    if (picture.isEmpty() || height == 0) {
        return {0, 0};
    }
    const double aspect = double(picture.width()) / picture.height();
    // The tighter side decides: a 400 x 200 picture (aspect 2) becomes 200 x 100 in a box of 300 x
    // 100 and 100 x 50 in one of 100 x 100. A small picture is enlarged to the box in the same
    // way.
    return aspect < width / height ? QSizeF(height * aspect, height) : QSizeF(width, width / aspect);
}

// Pictures are stored at the resolution of their printed size; smaller ones as they are. A
// negative resolution divides the picture's own size by its magnitude instead.
QSize storedSize(const QSize& picture, const QSizeF& printed, double resolution) {
    if (resolution > 0) {
        // A picture printed 200 wide at a resolution of 144 needs 200 * 144 / 72 = 400 pixels. One
        // that is 300 pixels wide is below that and keeps its size, since more pixels would add no
        // detail.
        const QSize target(qRound(printed.width() * resolution / 72), qRound(printed.height() * resolution / 72));
        return target.width() >= picture.width() ? picture : target;
    }
    // A resolution of -2 makes a 300 x 200 picture 150 x 100, whatever its printed size.
    const double divisor = std::abs(resolution);
    return {qRound(picture.width() / divisor), qRound(picture.height() / divisor)};
}

// The attachment as a picture at its stored size, scaled while it is read: the decoders never
// hold a large photo whole, which Qt's allocation limit would refuse. Null when it is none.
QImage storedPicture(const QByteArray& bytes, double width, double height, double resolution) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QByteArray());
    const QSize full = reader.size();
    const QSize stored = storedSize(full, fitted(full, width, height), resolution);
    // Without a size known in advance the picture is read unscaled. So is a very thin one whose
    // stored height rounds to 0, as an empty target would leave nothing to draw.
    if (!full.isEmpty() && !stored.isEmpty() && stored != full) {
        reader.setScaledSize(stored);
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        qDebug() << "An attachment was not read as a picture:" << reader.errorString();
    }
    return picture;
}

// A copy of the font with data of its own. Copies share the engines that Qt caches in that data,
// unguarded: texts measured on several threads at once must not share them.
QFont ownCopy(const QFont& font) {
    QFont copy = font;
    // Setting the size it already has would change nothing and leave the data shared; the detour
    // over another size forces the copy to detach. The font must be sized in pixels, because
    // pixelSize() is -1 for one sized in points.
    copy.setPixelSize(font.pixelSize() + 1);
    copy.setPixelSize(font.pixelSize());
    return copy;
}

// Where the block's layout stands in the document: a block in a table's cell is laid out
// relative to its cell.
QPointF blockOrigin(const QTextDocument* document, const QTextBlock& block) {
    return document->documentLayout()->blockBoundingRect(block).topLeft();
}

// The lines of the block where its message may be cut. Of a table only the top of each row:
// a cut between two lines of one cell could run through a line of its neighbour, which neither
// page would then show.
int breakableLines(const QTextBlock& block) {
    const QTextTable* table = QTextCursor(block).currentTable();
    if (table == nullptr) {
        return block.layout()->lineCount();
    }
    const QTextTableCell cell = table->cellAt(block.position());
    // Just the first block of a row's first cell counts, so a plain table of two rows and three
    // columns offers two cuts, not six.
    return cell.column() == 0 && cell.firstPosition() == block.position() ? 1 : 0;
}

// The marker that the document's own drawing puts before a list item: a bullet, or its number.
QString listMarker(const QTextBlock& block) {
    const QTextList* list = block.textList();
    if (list == nullptr) {
        return {};
    }
    switch (list->format().style()) {
    case QTextListFormat::ListDisc:
        return QStringLiteral("\u2022");
    case QTextListFormat::ListCircle:
        return QStringLiteral("\u25E6");
    case QTextListFormat::ListSquare:
        return QStringLiteral("\u25AA");
    default:
        return list->itemText(block);
    }
}

// A list item's marker, a blank's width before its first line (after it in right-to-left text).
void drawListMarker(QPainter* painter, const QTextBlock& block, const QPointF& origin, const QFont& font,
                    const QColor& background) {
    const QString marker = listMarker(block);
    // Blocks outside a list have no marker and end here; a block without lines has nothing to
    // stand the marker beside.
    if (marker.isEmpty() || block.layout()->lineCount() == 0) {
        return;
    }
    const QTextLine first = block.layout()->lineAt(0);
    const QRectF line = first.naturalTextRect().translated(origin);
    const QFontMetricsF metrics(font, painter->device());
    const double blank = metrics.horizontalAdvance(u' ');
    const double width = metrics.horizontalAdvance(marker) + blank;
    const bool rightToLeft = block.textDirection() == Qt::RightToLeft;
    // With a marker 4 wide, a blank of 2 and text starting at 30, the room runs from 22 to 28, and
    // the right-aligned marker from 24 to 28. Right-to-left text mirrors this beyond the line's
    // right end.
    const double left = rightToLeft ? line.right() + blank : line.left() - blank - width;
    const QRectF room(left, line.top(), width, line.height());
    painter->save();
    painter->setFont(font);
    ExportText::drawLine(painter, room, (rightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop, marker,
                         background);
    painter->restore();
}

// A horizontal rule is an empty block that the document's own drawing crosses in its middle.
void drawRule(QPainter* painter, const QTextBlock& block, const QRectF& text, const QPointF& origin) {
    if (!block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
        return;
    }
    const double middle = origin.y() + block.layout()->boundingRect().height() / 2;
    painter->save();
    painter->setPen(QPen(Qt::darkGray, 0.5));
    painter->drawLine(QLineF(text.left(), middle, text.right(), middle));
    painter->restore();
}

} // namespace

// The order matters: text, textWidth and textFont must be set before measureText, and textWidth
// before measureAttachments, which fits the pictures into it.
ExportMessage::ExportMessage(std::shared_ptr<vantorel::MessageNormal> sdkMessage, const LayoutContext& context)
    : message(std::move(sdkMessage)) {
    QElapsedTimer timer;
    timer.start();
    text = ::MessageNormal::getDisplayText(message, true);
    // A message that may not be seen yet shows a notice with the time from which it is visible, in
    // place of its text.
    if (message->getExpiryState(false) == vantorel::MessageExpiryState::TooEarly) {
        text = context.notVisibleText(desktophelpers::toQDateTime(message->getVisibleNotBefore()));
    }
    // Comes after the choice above, so that the notice passes through it as well.
    text = ExportText::drawable(text);
    textWidth = context.contentSize().width();
    textFont = ownCopy(context.font(FontKind::Normal));
    sendTime = desktophelpers::FormatIsoDateTime(QDateTime::fromMSecsSinceEpoch(message->getSent()));
    senderName = nameOf(message->getSender());
    // The sender and the time share one row, so both must fit side by side; a wider reply line
    // raises this minimum below.
    headerWidth = context.textRowWidth({sendTime, senderName}, FontKind::Small);
    const double smallHeight = context.fontMetrics(FontKind::Small).height();
    // drawReactions advances by the same product for each line. With a small font 10 high, three
    // reactions take 3 * 10 * 1.1 = 33.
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
    measureText();
    const std::size_t total = measureAttachments(context);
    qDebug() << "Loaded " << attachments.size() << "/" << total << " attachments for message in " << timer.elapsed()
             << "ms";
}

// Defined here because the header merely declares QTextDocument, and the unique_ptr needs the full
// type to delete it.
ExportMessage::~ExportMessage() = default;

ExportMessage::AttachmentEntry ExportMessage::entryOf(const std::shared_ptr<vantorel::Attachment>& attachment,
                                                     const LayoutContext& context) const {
    AttachmentEntry entry;
    // The content is fetched just for a hash or a picture; names alone do without it.
    if (context.showAttachmentHashes() || context.showAttachmentImages()) {
        const vantorel::SecureBytes content = attachment->getContent();
        // Wraps the content without copying it, so bytes must not be used after content goes out
        // of scope.
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(content.data()),
                                                         static_cast<qsizetype>(content.size()));
        if (context.showAttachmentHashes()) {
            entry.hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        }
        if (context.showAttachmentImages()) {
            // Decoding copies what it keeps, so the content may be wiped when it goes.
            entry.image = storedPicture(bytes, textWidth, context.settings().maxImageHeight,
                                        context.settings().imageResolution);
        }
    }
    if (context.showAttachmentNames()) {
        // As the JSON names it: a sender's name could reorder what the reader sees. A name
        // wider than a message is shortened in its middle, which keeps its start and its type.
        entry.name = context.fontMetrics(FontKind::Small)
                         .elidedText(RoomJsonExporter::displayName(::Attachment(attachment, nullptr)),
                                     Qt::ElideMiddle, textWidth);
    }
    // Zero when there is no picture, as a null image has an empty size. An 800 x 400 picture in a
    // box of 300 x 100 is drawn 200 x 100 and gives 100.
    entry.imageHeight = fitted(entry.image.size(), textWidth, context.settings().maxImageHeight).height();
    return entry;
}

std::size_t ExportMessage::measureAttachments(const LayoutContext& context) {
    const auto all = message->getAttachments(true);
    // Returning here leaves the entries empty and their sizes at zero, so the strip takes no room.
    if (!context.attachmentsShown()) {
        return all.size();
    }
    // The first pass finds the widest picture. The second needs that width to tell whether a name
    // and a hash fit on one line.
    for (const auto& attachment : all) {
        AttachmentEntry entry = entryOf(attachment, context);
        attachmentsHeight += entry.imageHeight;
        attachmentsWidth =
            std::max(attachmentsWidth, fitted(entry.image.size(), textWidth, context.settings().maxImageHeight).width());
        attachments.push_back(std::move(entry));
    }
    const double spacing = context.fontMetrics(FontKind::Small).lineSpacing();
    // Kept because breakPoints has no context to ask for it.
    attachmentLineSpacing = spacing;
    const int perEntry = (context.showAttachmentNames() ? 1 : 0) + (context.showAttachmentHashes() ? 1 : 0);
    for (AttachmentEntry& entry : attachments) {
        // Such an entry keeps 0 lines and adds nothing but its picture's height.
        if ((context.imagesWithoutDetails() && !entry.image.isNull()) || perEntry == 0) {
            continue;
        }
        const QString hex = QString::fromLatin1(entry.hash.toHex());
        // If name and hash need 280 together, they share one line under pictures 300 wide. Under
        // pictures 100 wide each gets its own line, and the strip widens to the longer of the two,
        // which may let later entries fit on one line.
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

std::unique_ptr<QTextDocument> ExportMessage::newDocument(double width) const {
    auto laidOut = std::make_unique<QTextDocument>();
    laidOut->setDefaultFont(textFont);
    // Must come before setHtml: a default style sheet has no effect on HTML that is already set.
    laidOut->setDefaultStyleSheet(ExportText::codeStyleSheet());
    laidOut->setTextWidth(width);
    laidOut->setHtml(text);
    return laidOut;
}

void ExportMessage::measureText() {
    const std::unique_ptr<QTextDocument> measured = newDocument(textWidth);
    // The ideal width is what the lines really use, so a short text gets a narrow bubble rather
    // than one of the full textWidth.
    textSize = QSizeF(measured->idealWidth(), measured->size().height());
    for (QTextBlock block = measured->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const double blockTop = blockOrigin(measured.get(), block).y();
        // The smaller count keeps a table cell without lines from being asked for its first one.
        const int lines = std::min(breakableLines(block), layout->lineCount());
        for (int index = 0; index < lines; ++index) {
            textBreaks.push_back(blockTop + layout->lineAt(index).y());
        }
    }
}

QTextDocument* ExportMessage::laidOutText(double width) const {
    // A message cut over three pages is laid out once, at its first part. The pointer holds until
    // a call with another width replaces the document.
    if (!document || document->textWidth() != width) {
        document = newDocument(width);
    }
    return document.get();
}

double ExportMessage::headerHeight() const {
    return (message->getReplyTo() ? kReplyHeaderLines : kHeaderLines) * kLineUnit;
}

QSizeF ExportMessage::drawSize() const {
    // The width leaves out the header, which drawPart makes up for with the minimum width. The
    // heights are those that drawPart cuts off: a plain header, a text 30 high and two unread
    // names give 9.1 + 30 + 14 = 53.1.
    return {std::max(attachmentsWidth, textSize.width()),
            textSize.height() + headerHeight() + double(notReadBy.size()) * kLineUnit + reactionsHeight +
                attachmentsHeight};
}

QColor ExportMessage::bubbleColour() const {
    // Tested first, so an own message that cannot be decrypted is red too.
    if (!message->isDecryptable()) {
        return Qt::red;
    }
    return message->isSentByMe() ? kOwnColour : QColor(Qt::lightGray);
}

void ExportMessage::draw(QPainter* painter, const QRectF& slot, const LayoutContext& context) {
    drawPart(painter, slot, context, 0, drawSize().height());
}

void ExportMessage::drawPart(QPainter* painter, const QRectF& window, const LayoutContext& context, double from,
                             double to) const {
    const QSizeF size = drawSize();
    const double width = std::max(size.width(), context.messageMinimumWidth);
    // The whole element, placed so that its part lies in the window.
    QRectF area(window.left(), window.top() - from, window.width(), size.height());
    if (message->isSentByMe()) {
        area.setLeft(area.right() - width);
    } else {
        area.setWidth(width);
    }
    // Widened on both sides because the shifted sums may miss a cut by a rounding error, and a
    // line ending exactly on it would then be on neither page.
    const QRectF shown(area.left(), window.top() - kTolerance, area.width(), to - from + 2 * kTolerance);
    const auto inside = [&](const QRectF& part) { return part.top() >= shown.top() && part.bottom() <= shown.bottom(); };
    const QColor colour = bubbleColour();
    // Each call cuts its strip off area, so the order sets the layout: the reactions go first from
    // the bottom and end up lowest. The bubble is copied before the attachments are taken and so
    // covers them and the text; what is left at the end is the text's own.
    const QRectF header = TakeFromTop(area, headerHeight());
    const QRectF reactionStrip = TakeFromBottom(area, reactionsHeight);
    const QRectF notReadStrip = TakeFromBottom(area, double(notReadBy.size()) * kLineUnit);
    const QRectF bubble = area;
    const QRectF attachmentStrip = TakeFromTop(area, attachmentsHeight);
    const QRectF textRect = area;

    // Of a bubble taller than a page each page holds its own slice: no path on a page is
    // taller than the page, which PDF/A's number range needs too.
    QPainterPath rounded;
    rounded.addRoundedRect(bubble, kCornerRadius, kCornerRadius);
    QPainterPath slice;
    slice.addRect(bubble.intersected(QRectF(bubble.left(), window.top(), bubble.width(), window.height())));
    // A slice from the middle gets straight edges; the corners are round just at the bubble's real
    // ends.
    const QPainterPath visible = rounded.intersected(slice);
    painter->fillPath(visible, colour);

    const QFont saved = painter->font();
    painter->setFont(context.font(FontKind::Small));
    painter->save();
    // Keeps pictures within the round corners. The restore below lifts the clip again, as the
    // header and the names lie outside the bubble.
    painter->setClipPath(visible);
    drawAttachments(painter, attachmentStrip, context, shown, colour);
    painter->restore();
    // The header is drawn whole or not at all, which works because breakPoints offers no cut
    // within it.
    if (inside(header)) {
        drawHeader(painter, header);
    }
    if (inside(notReadStrip)) {
        drawNotReadBy(painter, notReadStrip, context);
    }
    // Gives the painter back the font it came with.
    painter->setFont(saved);
    drawText(painter, textRect, shown, colour);
    if (inside(reactionStrip)) {
        drawReactions(painter, reactionStrip, context);
    }
}

void ExportMessage::drawText(QPainter* painter, const QRectF& textRect, const QRectF& window,
                             const QColor& background) const {
    // The text was measured in the widest bubble; laid out again in this one, whose width is at
    // least the measured one, its lines stay and right-to-left lines end at the bubble's right.
    QTextDocument* laidOut = laidOutText(textRect.width());
    for (QTextBlock block = laidOut->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF origin = textRect.topLeft() + blockOrigin(laidOut, block);
        // -1 means that no line of this block lies in the window. The lines that do follow one
        // another, so one range from the first to the last covers them.
        int start = -1;
        int end = -1;
        for (int index = 0; index < layout->lineCount(); ++index) {
            const QTextLine line = layout->lineAt(index);
            const double top = origin.y() + line.y();
            if (top >= window.top() && top + line.height() <= window.bottom()) {
                start = start < 0 ? line.textStart() : start;
                end = line.textStart() + line.textLength();
            }
        }
        // True where the block's first line is shown, so an item cut after its third line does not
        // repeat its marker on the next page, where start is greater than 0.
        if (start == 0) {
            drawListMarker(painter, block, origin, textFont, background);
            drawRule(painter, block, textRect, origin);
        }
        if (start >= 0) {
            ExportText::drawRange(painter, origin, layout, block.text(), background, start, end);
        }
    }
}

std::vector<double> ExportMessage::breakPoints() const {
    const double height = drawSize().height();
    std::vector<double> points;
    double offset = headerHeight();
    for (const AttachmentEntry& entry : attachments) {
        // Uses the same heights as drawAttachments, so that each cut falls exactly below an entry.
        offset += entryHeight(entry, attachmentLineSpacing);
        points.push_back(offset);
    }
    const double textTop = headerHeight() + attachmentsHeight;
    for (const double line : textBreaks) {
        points.push_back(textTop + line);
    }
    // The strip of names gets a cut before and after it but none inside, so drawPart finds it
    // whole in one part.
    points.push_back(height - reactionsHeight - double(notReadBy.size()) * kLineUnit);
    points.push_back(height - reactionsHeight);
    points.push_back(height);
    // Drops cuts at or above the header's lower edge, which would split the header or make an
    // empty first part.
    std::erase_if(points, [&](double point) { return point <= headerHeight() || point > height; });
    std::ranges::sort(points);
    // Empty strips repeat a point: at a height of 53.1 with two unread names and no reactions the
    // last three are 39.1, 53.1 and 53.1. Removing neighbours suffices because the points are
    // sorted.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

double ExportMessage::entryHeight(const AttachmentEntry& entry, double lineSpacing) const {
    // attachmentsWidth is at least as wide as each measured picture, so the height limits the fit
    // and the picture comes out at its measured size.
    const double picture = entry.image.isNull() ? 0.0 : fitted(entry.image.size(), attachmentsWidth, entry.imageHeight).height();
    return picture + entry.lines * lineSpacing;
}

void ExportMessage::drawAttachments(QPainter* painter, const QRectF& strip, const LayoutContext& context,
                                    const QRectF& window, const QColor& background) const {
    const double spacing = context.fontMetrics(FontKind::Small).lineSpacing();
    double offset = 0.0;
    for (const AttachmentEntry& entry : attachments) {
        const double top = strip.top() + offset;
        // Advanced before the test, so that an entry skipped here still moves the following ones
        // down.
        offset += entryHeight(entry, spacing);
        if (top < window.top() || strip.top() + offset > window.bottom()) {
            continue;
        }
        double linesTop = top;
        if (!entry.image.isNull()) {
            const QSizeF size = fitted(entry.image.size(), attachmentsWidth, entry.imageHeight);
            painter->drawImage(QRectF(strip.center().x() - size.width() / 2, top, size.width(), size.height()),
                               entry.image);
            linesTop += size.height();
        }
        const QRectF lines(strip.left(), linesTop, attachmentsWidth, entry.lines * spacing);
        ExportText::drawLine(painter, lines, Qt::AlignLeft | Qt::AlignTop, entry.name, background);
        // With two lines the hash stands below the name; on a single line the name is at the left
        // and the hash at the right.
        painter->drawText(lines, entry.lines == 2 ? Qt::AlignLeft | Qt::AlignBottom : Qt::AlignRight | Qt::AlignTop,
                          QString::fromLatin1(entry.hash.toHex()));
    }
}

void ExportMessage::drawHeader(QPainter* painter, const QRectF& strip) const {
    // The header lies on the page and not on the bubble, hence white as the background.
    ExportText::drawLine(painter, strip, Qt::AlignLeft | Qt::AlignTop, senderName, Qt::white);
    painter->drawText(strip, Qt::AlignRight | Qt::AlignTop, sendTime);
    if (!replyText.isEmpty()) {
        // At the strip's bottom, which the taller header of a reply puts below the row of name and
        // time.
        ExportText::drawLine(painter, strip, Qt::AlignLeft | Qt::AlignBottom, replyText, Qt::white);
    }
}

void ExportMessage::drawNotReadBy(QPainter* painter, QRectF strip, const LayoutContext& context) const {
    // An empty list has a strip of no height, which can still count as inside a part; without this
    // return the label would be drawn with no names.
    if (notReadBy.isEmpty()) {
        return;
    }
    QRectF label = strip;
    for (const QString& name : notReadBy) {
        // The lines advance by 7, but each gets a rectangle 14 high to hold its text.
        const QRectF line = TakeFromTop(strip, kLineUnit).adjusted(0, 0, 0, kLineUnit);
        QRectF bounds;
        ExportText::drawLine(painter, line, Qt::AlignRight | Qt::AlignTop, name, Qt::white, &bounds);
        // Ends up at the left edge of the widest name: for names starting at 480, 465 and 490 the
        // label ends at 465 - 3.5 = 461.5, clear of them all.
        label.setRight(std::min(label.right(), bounds.left()));
    }
    label.setRight(label.right() - kLineUnit / 2);
    painter->drawText(label.adjusted(0, 0, 0, kLineUnit), Qt::AlignRight | Qt::AlignTop, context.notReadByLabel());
}

void ExportMessage::drawReactions(QPainter* painter, QRectF strip, const LayoutContext& context) const {
    const QFont small = context.font(FontKind::Small);
    const double lineHeight = context.fontMetrics(FontKind::Small).height() * kReactionLine;
    for (const auto& [who, emoji] : reactions) {
        // Both values go in with one call of arg, so a name that itself contains "%2" is not
        // filled in with the emoji.
        const QString line = ExportText::drawable(QStringLiteral("%1 reacted with %2").arg(who, emoji));
        QTextLayout layout(line, small, painter->device());
        // The sentence reads left to right whatever the name's script: a right-to-left name
        // first would turn the whole line around.
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        // No width is set, so this one line takes the whole sentence and a long name does not
        // wrap.
        layout.createLine();
        layout.endLayout();
        drawTextLayout(painter, TakeFromTop(strip, lineHeight), &layout, line, Qt::white);
    }
}

void ExportMessage::drawTextLayout(QPainter* painter, const QRectF& rect, const QTextLayout* layout,
                                   const QString& line, const QColor& background) const {
    // Covers the whole line, so the layout must have been made from this same string.
    ExportText::drawRange(painter, rect.topLeft() + layout->position(), layout, line, background, 0,
                          int(line.size()));
}
