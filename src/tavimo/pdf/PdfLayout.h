#pragma once

#include "tavimo/models/messages/FilterMessages.h"
#include "tavimo/pdf/ExportPage.h"

#include <QRectF>
#include <memory>
#include <utility>
#include <vector>

class LayoutContext;
class QPainter;
class QPdfWriter;
class WorkerPool;
struct RoomSnapshot;
struct UserSnapshot;

namespace vantorel {
class Participant;
} // namespace vantorel

// The pagination and the parts of the PDF export's pages that are not message elements: the
// painter in points, the statistics, the elements cut into pages, the title page and the
// running footer and header. All on the exporting thread, except the element tasks.
namespace pdflayout {

// A painter on the writer whose units are points from the full page's top-left corner, in the
// document's base font (pixel size 9).
std::unique_ptr<QPainter> CreatePainter(QPdfWriter* writer);
// Counts the message entries with their words and characters, and takes the first and the
// last message's send times.
void CollectStatistics(std::vector<FilteredEntry> entries, LayoutContext& context);
// One element per shown entry, built on the pool's threads (so never more threads than the
// pool allows), then cut into pages in input order; with the widest minimum width.
std::pair<std::vector<ExportPage>, double> ComputeLayout(std::vector<FilteredEntry> entries,
                                                         const LayoutContext& context, WorkerPool& pool);
void DrawTitlePage(QPainter* painter, QRectF content, const RoomSnapshot& room, const UserSnapshot& user,
                   const LayoutContext& context);
// Draws count members side by side and advances the cursor past them.
void DrawParticipantRow(QPainter* painter, const QRectF& row,
                        std::vector<std::shared_ptr<vantorel::Participant>>::const_iterator& cursor, int count,
                        double cellHeight, double idOffset);
void DrawPageFooter(QPainter* painter, const LayoutContext& context, const QRectF& footer);
// The content pages' header: the access rights at the top, the file name in the middle.
void DrawPageHeader(QPainter* painter, const LayoutContext& context, const QRectF& header, const QString& fileName);
// The rows of a member grid of n members, top to bottom.
std::vector<int> MemberRows(int members);

} // namespace pdflayout
