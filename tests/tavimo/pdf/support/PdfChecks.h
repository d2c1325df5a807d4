#pragma once

#include <QList>
#include <QString>

// The checks a reviewer runs on an exported PDF with Debian's tools: PDFBox Preflight on the
// document's PDF/A-1b copy (Debian packages only a PDF/A-1b validator), and pdffonts' table.
namespace pdfchecks {

// Empty when the PDF/A-1b copy of the export passes Preflight, else what it reported. The copy
// declares part 1 and drops the associated file, which PDF/A-1 does not know (same-length edits,
// then qpdf leaves out what nothing refers to any more); its path is the export's with ".a1b.pdf".
QString preflightA1b(const QString& pdfPath);

struct Font {
    QString name;
    bool embedded = false;
};

// The fonts pdffonts lists, with their base names (no subset prefix); empty when it failed.
QList<Font> fonts(const QString& pdfPath);

} // namespace pdfchecks
