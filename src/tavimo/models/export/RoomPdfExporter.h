#pragma once

#include "tavimo/models/export/RoomSnapshot.h"
#include "tavimo/models/export/UserSnapshot.h"
#include "tavimo/models/messages/FilterMessages.h"
#include "tavimo/pdf/LayoutConfiguration.h"

#include <QByteArray>
#include <QDateTime>
#include <QUrl>
#include <optional>
#include <vector>

class WorkerPool;

// The PDF/A-3b export of one room: a title page, the messages and gaps on pages with a running
// header and footer, the XMP metadata, the room's JSON as an associated file, and a side file
// with the document's SHA-512 checksum. The document is made in memory and written only when
// complete. Runs on a worker thread; it reads only the snapshots and SDK objects.
class RoomPdfExporter {
public:
    // True when the PDF and its side file were written; a failure is logged.
    static bool Export(std::vector<FilteredEntry> entries, const RoomSnapshot& room, const QUrl& target,
                       const UserSnapshot& self, FilteringAmount filteringAmount, std::optional<QByteArray> json,
                       const QDateTime& exportTime, const LayoutConfiguration& configuration);

    // The one pool that builds every export's elements: however many exports run at once, the
    // number of threads stays bounded.
    static WorkerPool& elementPool();
    // The side file's line: the digest in lower-case hex, " *" and the file name.
    static QByteArray checksumLine(const QByteArray& pdf, const QString& fileName);

private:
    static QByteArray render(std::vector<FilteredEntry> entries, const RoomSnapshot& room, const QUrl& target,
                             const UserSnapshot& self, FilteringAmount filteringAmount,
                             const std::optional<QByteArray>& json, const QDateTime& exportTime,
                             const LayoutConfiguration& configuration);
};
