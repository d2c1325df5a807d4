/*
 * Turns filtered chat entries into pages and draws the parts around them. ComputeLayout builds one
 * element per shown entry on the pool, collects the results in input order and fills pages up to
 * the content height, cutting messages taller than a page into slices. CollectStatistics fills the
 * context's counts and times, which the title page's text relies on, so it has to run before
 * DrawTitlePage. The drawing functions expect a painter in points, as CreatePainter sets it up.
 */
#include "tavimo/pdf/PdfLayout.h"

#include "communication-sdk/Message.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/NameFormat.h"
#include "communication-sdk/Participant.h"
#include "tavimo/models/export/RoomSnapshot.h"
#include "tavimo/models/export/UserSnapshot.h"
#include "tavimo/bridge/WorkerPool.h"
#include "tavimo/models/messages/GapMessage.h"
#include "tavimo/pdf/ExportGap.h"
#include "tavimo/pdf/ExportMessage.h"
#include "tavimo/pdf/ExportSlice.h"
#include "tavimo/pdf/ExportText.h"
#include "tavimo/pdf/LayoutContext.h"
#include "tavimo/text/DesktopHelpers.h"

#include <QDebug>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <exception>
#include <future>

namespace pdflayout {

namespace {

using desktophelpers::TakeFromTop;
using Element = std::unique_ptr<ExportPageElement>;
using Participants = std::vector<std::shared_ptr<vantorel::Participant>>;

// Null when the entry holds another alternative, such as a gap; callers use that to tell messages
// from the rest.
std::shared_ptr<vantorel::Message> messageOf(const FilteredEntry& entry) {
    const auto* message = std::get_if<std::shared_ptr<vantorel::Message>>(&entry);
    return message != nullptr ? *message : nullptr;
}

// The element of an entry; null for entries that take no room on the pages.
Element elementOf(const FilteredEntry& entry, const LayoutContext& context) {
    if (const auto* gap = std::get_if<std::shared_ptr<GapMessage>>(&entry)) {
        return std::make_unique<ExportGap>(*gap, context);
    }
    const auto message = messageOf(entry);
    if (message && message->getMessageType() == vantorel::MessageTypeNormal) {
        return std::make_unique<ExportMessage>(std::dynamic_pointer_cast<vantorel::MessageNormal>(message), context);
    }
    return nullptr;
}

// Has to agree with elementOf: an entry rejected here gets no task at all, while one accepted here
// may still yield a null element, which ComputeLayout skips.
bool shown(const FilteredEntry& entry) {
    const auto message = messageOf(entry);
    return !message || message->getMessageType() == vantorel::MessageTypeNormal;
}

// An element that cannot be built (an SDK object whose engine has gone) is left out, logged.
std::future<Element> buildLater(WorkerPool& pool, const FilteredEntry& entry, const LayoutContext& context) {
    // A promise can only be moved; holding it through a shared pointer leaves the lambda copyable.
    auto promise = std::make_shared<std::promise<Element>>();
    std::future<Element> result = promise->get_future();
    // The entry is captured by value, so the caller may drop its own list while tasks wait. The
    // context is captured by reference and must outlive every task.
    pool.start([promise, entry, &context] {
        try {
            promise->set_value(elementOf(entry, context));
        } catch (const std::exception& error) {
            qWarning() << "An export element could not be built:" << error.what();
            // The promise has to be fulfilled on this path too, so that the waiting get() returns
            // a null element instead of throwing.
            promise->set_value(nullptr);
        }
    });
    return result;
}

QString fullName(const std::shared_ptr<vantorel::Participant>& participant) {
    return QString::fromStdString(participant->getName(vantorel::FirstLast));
}

// A title-page line of the painter's font is at most this many lines of the content's width.
constexpr int kTitleLines = 2;

// The text in at most kTitleLines lines of the width, broken between words where it can and
// anywhere else; what does not fit ends in an ellipsis on the last line.
QStringList titleLines(const QString& text, const QFont& font, double width, QPaintDevice* device) {
    // The layout and the metrics below both get the device, so widths are measured at the
    // resolution that the text is drawn with.
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's start and length are read, since this call
        // decides how much text the line holds.
        line.setLineWidth(width);
        // With two lines allowed, the first pass stores its piece and the second takes all the
        // remaining text, elided only if it is wider than the line.
        if (lines.size() + 1 == kTitleLines) {
            lines << QFontMetricsF(font, device).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

void finishPage(std::vector<ExportPage>& pages, ExportPage& current) {
    qDebug() << "Finalized page " << pages.size() + 1 << "with" << current.count() << "messages";
    pages.push_back(std::move(current));
    // A moved-from page has no dependable content, so a new one takes its place before anything is
    // added.
    current = ExportPage();
}

// A message taller than a page continues on the next pages: each part ends at the last break
// point that fits into what is left of its page; a part that fits into no page, such as a
// single line taller than one, has a page of its own and runs over it.
void addInParts(const std::shared_ptr<const ExportMessage>& whole, std::vector<ExportPage>& pages,
                ExportPage& current, double limit) {
    // Break points are distances from the message's top, in ascending order. With a limit of 100,
    // a page filled to 70 and points 20, 40, 90 and 160, the parts are 0 to 20 on this page, 20 to
    // 90 on the next and 90 to 160 on the one after, taking a new page's height as 0.
    const std::vector<double> points = whole->breakPoints();
    double from = 0.0;
    auto next = points.begin();
    while (next != points.end()) {
        const double space = limit - current.height();
        auto end = next;
        while (end + 1 != points.end() && *(end + 1) - from <= space) {
            ++end;
        }
        // Nothing is consumed here: the same part is tried again on an empty page. There the count
        // is 0, so the part is added whatever its height and the loop always moves on.
        if (*end - from > space && current.count() > 0) {
            finishPage(pages, current);
            continue;
        }
        current.add(std::make_unique<ExportSlice>(whole, from, *end));
        from = *end;
        next = end + 1;
        // The page of the last part stays open, so the following elements can fill the rest of it.
        if (next != points.end()) {
            finishPage(pages, current);
        }
    }
}

} // namespace

std::unique_ptr<QPainter> CreatePainter(QPdfWriter* writer) {
    auto painter = std::make_unique<QPainter>(writer);
    // The documents look the same on every desktop: they embed the export's own fonts.
    painter->setFont(desktophelpers::FontWithPixelSize(ExportText::withFamilies(painter->font()), 9));
    const QPageLayout layout = writer->pageLayout();
    const QRect pixels = layout.paintRectPixels(writer->resolution());
    const QRectF points = layout.paintRect(QPageLayout::Point);
    const QRectF full = layout.fullRect(QPageLayout::Point);
    // Device pixels per point: about 16.67 at 1200 dpi, since a point is 1/72 inch.
    const double scale = pixels.width() / points.width();
    qDebug() << "point is " << scale << "pixels";
    // Painter transforms apply to coordinates in reverse order of these calls: the page's centre
    // goes to the origin, is scaled to pixels and lands on the centre of the printable area. The
    // two centres coincide when opposite margins are equal.
    painter->translate(pixels.width() / 2, pixels.height() / 2);
    painter->scale(scale, scale);
    painter->translate(-0.5 * full.width(), -0.5 * full.height());
    return painter;
}

void CollectStatistics(std::vector<FilteredEntry> entries, LayoutContext& context) {
    bool first = true;
    for (const FilteredEntry& entry : entries) {
        const auto message = messageOf(entry);
        if (!message) {
            continue;
        }
        // Messages of every type count here, also those that shown() leaves off the pages.
        ++context.messageCount;
        const QString text = QString::fromStdString(message->getMessageText());
        context.wordCount += desktophelpers::CountBoundaryItems(text, QTextBoundaryFinder::Word);
        context.characterCount += desktophelpers::CountBoundaryItems(text, QTextBoundaryFinder::Grapheme);
        const QDateTime sent = QDateTime::fromMSecsSinceEpoch(message->getSent());
        // The first message sets toTime and the last one seen leaves its time in fromTime. For
        // messages sent at 12:00, 11:00 and 10:00, in that order, the span runs from 10:00 to
        // 12:00. Without messages both times keep their values.
        if (std::exchange(first, false)) {
            context.toTime = sent;
        }
        context.fromTime = sent;
    }
}

std::pair<std::vector<ExportPage>, double> ComputeLayout(std::vector<FilteredEntry> entries,
                                                         const LayoutContext& context, WorkerPool& pool) {
    std::vector<std::future<Element>> tasks;
    for (const FilteredEntry& entry : entries) {
        if (shown(entry)) {
            tasks.push_back(buildLater(pool, entry, context));
        }
    }
    entries.clear();
    std::vector<ExportPage> pages;
    ExportPage current;
    double widest = 0.0;
    const double limit = context.contentSize().height();
    for (auto& task : tasks) {
        // Waits for this entry's task, so pages follow the input order no matter which task
        // finishes first.
        Element element = task.get();
        if (!element) {
            continue;
        }
        widest = std::max(widest, element->minimumWidth());
        const double height = element->drawSize().height();
        if (height > limit) {
            if (auto* message = dynamic_cast<ExportMessage*>(element.get())) {
                // Ownership passes from the unique pointer to a shared one, because all slices of
                // the message refer to the same element. Without the release it would be deleted
                // twice.
                element.release();
                addInParts(std::shared_ptr<const ExportMessage>(message), pages, current, limit);
                continue;
            }
        }
        // An exact fit stays on the page: with a limit of 700 and 650 used, a height of 50 still
        // goes in and 51 starts a new page.
        if (height + current.height() > limit) {
            if (current.count() > 0) {
                finishPage(pages, current);
            } else {
                qWarning() << "Adding oversize element with size " << element->drawSize();
            }
        }
        current.add(std::move(element));
    }
    qDebug() << "Last page " << pages.size() + 1 << "with" << current.count() << "messages";
    // Pushed even when nothing was added, so the result has at least one page.
    pages.push_back(std::move(current));
    return {std::move(pages), widest};
}

std::vector<int> MemberRows(int members) {
    if (members <= 0) {
        return {};
    }
    // A lone member has a row of its own.
    if (members == 1) {
        return {1};
    }
    // Rows hold three members, but a remainder of one would leave a member alone, so the last four
    // are split into two pairs: 5 gives 3 and 2, 7 gives 3, 2 and 2. A single member must be
    // handled before this, as full - 1 would be negative.
    const int full = members / 3;
    switch (members % 3) {
    case 0:
        return std::vector<int>(std::size_t(full), 3);
    case 2: {
        std::vector<int> rows(std::size_t(full), 3);
        rows.push_back(2);
        return rows;
    }
    default: {
        std::vector<int> rows(std::size_t(full - 1), 3);
        rows.insert(rows.end(), {2, 2});
        return rows;
    }
    }
}

void DrawParticipantRow(QPainter* painter, const QRectF& row, Participants::const_iterator& cursor, int count,
                        double cellHeight, double idOffset) {
    // The row's width is shared evenly, so a row of two has wider cells than a row of three. The
    // caller must have at least count members left behind the cursor.
    const double width = row.width() / count;
    for (int index = 0; index < count; ++index, ++cursor) {
        QRectF cell(row.left() + index * width, row.top(), width, cellHeight);
        ExportText::drawLine(painter, cell, Qt::AlignHCenter | Qt::AlignTop, fullName(*cursor), Qt::white);
        cell.setTop(cell.top() + idOffset);
        // A single arg() replaces the lowest-numbered marker, here %2.
        painter->drawText(cell, Qt::AlignHCenter | Qt::AlignTop,
                          QStringLiteral("(%2)").arg(QString::fromStdString((*cursor)->getSipId())));
    }
}

void DrawTitlePage(QPainter* painter, QRectF content, const RoomSnapshot& room, const UserSnapshot& user,
                   const LayoutContext& context) {
    painter->save();
    Participants members = room.participants;
    if (user.participant) {
        members.push_back(user.participant);
    }
    // The names compare as plain strings, so upper case sorts before lower case; members of equal
    // name keep their order.
    std::ranges::stable_sort(members, {}, [](const auto& member) { return member->getName(vantorel::FirstLast); });
    const double height = content.height();
    // The band for the texts runs from 12.5 to 62.5 percent of the height: from 100 to 500 for a
    // content 800 high.
    QRectF upper = content.adjusted(0, 0.125 * height, 0, -0.375 * height);
    // Each line of the text takes a strip of its own: a long subject wraps instead of running
    // off the paper's edges.
    const auto line = [&](const QString& text, double strip) {
        for (const QString& part : titleLines(text, painter->font(), upper.width(), painter->device())) {
            ExportText::drawLine(painter, TakeFromTop(upper, strip), Qt::AlignHCenter | Qt::AlignTop, part, Qt::white);
        }
    };
    // The font has to be set before line() is called, because the text is broken and drawn with
    // the painter's current font.
    painter->setFont(desktophelpers::FontWithPixelSize(painter->font(), 36));
    line(room.subject, 48);
    painter->setFont(desktophelpers::FontWithPixelSize(painter->font(), 24));
    line(QStringLiteral("%1 %2").arg(user.firstName, user.lastName), 32);
    for (const QString& detail : {user.title, user.department, user.company}) {
        if (!detail.isEmpty()) {
            line(detail, 32);
        }
    }
    QRectF lower = content.adjusted(0, 0.375 * height, 0, 0);
    painter->setFont(desktophelpers::FontWithPixelSize(painter->font(), 9));
    const int count = static_cast<int>(members.size());
    // Reserves at least the height of the rows below: 7 members take 75 points for three rows of
    // 25, and 6 take about 66.7 for two.
    QRectF grid = TakeFromTop(lower, (count + 2) / 3.0 * 25);
    auto cursor = members.cbegin();
    // The row sizes add up to count, so the cursor reaches the end exactly after the last row.
    for (const int size : MemberRows(count)) {
        DrawParticipantRow(painter, QRectF(grid.left(), grid.top(), grid.width(), 25), cursor, size, 25, 10);
        grid.setTop(grid.top() + 25);
    }
    TakeFromTop(lower, 36);
    painter->drawText(TakeFromTop(lower, 12), Qt::AlignHCenter | Qt::AlignTop, context.scopeText());
    painter->drawText(TakeFromTop(lower, 12), Qt::AlignHCenter | Qt::AlignTop, context.statisticsText());
    painter->restore();
}

void DrawPageFooter(QPainter* painter, const LayoutContext& context, const QRectF& footer) {
    // Odd and even pages mirror each other: the page number is on the right of odd pages and the
    // left of even ones, with the export date opposite.
    const bool even = context.isEvenPage();
    painter->drawText(footer, Qt::AlignBottom | (even ? Qt::AlignLeft : Qt::AlignRight), context.pageNumberText());
    painter->drawText(footer, Qt::AlignHCenter | Qt::AlignBottom, context.accessRights());
    painter->drawText(footer, Qt::AlignBottom | (even ? Qt::AlignRight : Qt::AlignLeft), context.exportDateText());
}

void DrawPageHeader(QPainter* painter, const LayoutContext& context, const QRectF& header, const QString& fileName) {
    // Both texts share one rectangle and are kept apart only by their vertical alignment, so the
    // header must be high enough for the two lines.
    painter->drawText(header, Qt::AlignHCenter | Qt::AlignTop, context.accessRights());
    ExportText::drawLine(painter, header, Qt::AlignHCenter | Qt::AlignVCenter, fileName, Qt::white);
}

} // namespace pdflayout
