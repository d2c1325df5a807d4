#include "tavimo/models/export/RoomPdfExporter.h"

#include "tavimo/bridge/WorkerPool.h"
#include "tavimo/pdf/LayoutContext.h"
#include "tavimo/pdf/PdfAssociatedFile.h"
#include "tavimo/pdf/PdfLayout.h"
#include "tavimo/pdf/XmpDocument.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QThread>

namespace {

const QString kJsonName = QStringLiteral("machine_readable.json");
const QByteArray kCreationStamp = "\n/CreationDate (D:";

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The writer stamps the document information with the moment painting began, while the XMP
// names the export time: PDF/A wants both to be one time. The stamp is the first one in the
// file (the information comes first, and its texts are UTF-16); it is overwritten in place,
// in the stamp's own offset from UTC, so that its length and every offset after it stay.
QByteArray withCreationDate(QByteArray pdf, const QDateTime& exportTime) {
    static const QRegularExpression stamp(QStringLiteral(R"(^\d{14}(Z|([+-])(\d\d)'(\d\d)'))"));
    const qsizetype start = pdf.indexOf(kCreationStamp) + kCreationStamp.size();
    const QRegularExpressionMatch match = stamp.match(QString::fromLatin1(pdf.mid(start, 24)));
    if (start < kCreationStamp.size() || !match.hasMatch()) {
        qWarning() << "The PDF writer wrote no creation date";
        return pdf;
    }
    const int sign = match.captured(2) == u'-' ? -1 : 1;
    const int offset = sign * (match.captured(3).toInt() * 3600 + match.captured(4).toInt() * 60);
    const QByteArray digits =
        exportTime.toOffsetFromUtc(offset).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    pdf.replace(start, digits.size(), digits);
    return pdf;
}

} // namespace

WorkerPool& RoomPdfExporter::elementPool() {
    // Never destroyed: an export still running at exit waits on it.
    static auto* pool = new WorkerPool(static_cast<unsigned>(std::max(2, QThread::idealThreadCount())));
    return *pool;
}

QByteArray RoomPdfExporter::checksumLine(const QByteArray& pdf, const QString& fileName) {
    return QCryptographicHash::hash(pdf, QCryptographicHash::Sha512).toHex() + " *" + fileName.toUtf8();
}

QByteArray RoomPdfExporter::render(std::vector<FilteredEntry> entries, const RoomSnapshot& room, const QUrl& target,
                                   const UserSnapshot& self, FilteringAmount filteringAmount,
                                   const std::optional<QByteArray>& json, const QDateTime& exportTime,
                                   const LayoutConfiguration& configuration) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // The writer takes its version and document data when painting begins: they come
        // before the painter.
        LayoutContext context(nullptr, &writer, &configuration, filteringAmount, exportTime);
        pdflayout::CollectStatistics(entries, context);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        writer.setTitle(room.subject);
        // The document information's creator is the creating application, as the XMP's
        // creator tool says; the exporting user is the XMP's creator.
        writer.setCreator(XmpCreatorTool());
        writer.setDocumentXmpMetadata(BuildXmpMetadata(room, context, self));
        if (json) {
            writer.addFileAttachment(kJsonName, *json, QStringLiteral("application/json"));
        }
        std::unique_ptr<QPainter> painter = pdflayout::CreatePainter(&writer);
        context.painter = painter.get();
        const QRectF footer = context.footerRect();
        const QRectF header = context.headerRect();
        const QRectF content = context.contentRect();
        auto [pages, widest] = pdflayout::ComputeLayout(std::move(entries), context, elementPool());
        context.messageMinimumWidth = widest;
        context.pageCount = static_cast<int>(pages.size()) + 1;
        context.pageNumber = 1;
        pdflayout::DrawTitlePage(painter.get(), content, room, self, context);
        pdflayout::DrawPageFooter(painter.get(), context, footer);
        const QString fileName = target.fileName(QUrl::FullyDecoded);
        for (std::size_t index = 0; index < pages.size(); ++index) {
            writer.newPage();
            context.pageNumber = static_cast<int>(index) + 2;
            pdflayout::DrawPageFooter(painter.get(), context, footer);
            pdflayout::DrawPageHeader(painter.get(), context, header, fileName);
            pages[index].draw(painter.get(), context, content);
            // A drawn page's texts are laid out for drawing only: they go with it, so that a
            // long room never holds them all.
            pages[index] = ExportPage();
        }
        pages.clear();
        painter.reset();
    }
    qDebug() << "Generated PDF";
    bytes = withCreationDate(std::move(bytes), exportTime);
    return json ? PdfAssociatedFile::associate(bytes, kJsonName, *json, "application/json") : bytes;
}

bool RoomPdfExporter::Export(std::vector<FilteredEntry> entries, const RoomSnapshot& room, const QUrl& target,
                             const UserSnapshot& self, FilteringAmount filteringAmount, std::optional<QByteArray> json,
                             const QDateTime& exportTime, const LayoutConfiguration& configuration) {
    const QString path = target.toLocalFile();
    qDebug() << "Writing a PDF to a path of" << path.size() << "characters";
    const QByteArray pdf =
        render(std::move(entries), room, target, self, filteringAmount, json, exportTime, configuration);
    if (pdf.isEmpty()) {
        qCritical() << "Failed to make the PDF's associated file";
        return false;
    }
    const QByteArray line = checksumLine(pdf, target.fileName(QUrl::FullyDecoded));
    if (!writeAll(path, pdf)) {
        qCritical() << "Failed to create the PDF file";
        return false;
    }
    const QString sidePath = path + QStringLiteral(".sha512");
    if (!writeAll(sidePath, line)) {
        qCritical() << "Failed to write the checksum file";
        return false;
    }
    qDebug() << "PDF and checksum written to disk";
    return true;
}
