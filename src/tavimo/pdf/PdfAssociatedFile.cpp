/*
 * Locates the catalog, the file specification and the trailer of a finished PDF with regular
 * expressions, then appends new copies of the embedded stream, its file specification and the
 * catalog. The original bytes stay as they are: the copies keep their object numbers and supersede
 * the old ones through a new cross-reference section whose trailer points back to the previous
 * one. If one of the patterns finds nothing, the result is empty.
 */
#include "tavimo/pdf/PdfAssociatedFile.h"

#include <QRegularExpression>
#include <map>

namespace {

QRegularExpressionMatch lastMatch(const QByteArray& pdf, const QString& pattern) {
    // Latin-1 maps each byte to one character, so captures turn back into the same bytes. The last
    // match counts because later objects and trailers supersede earlier ones.
    const QRegularExpression expression(pattern, QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatch last;
    for (auto it = expression.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
        last = it.next();
    }
    return last;
}

// A PDF name with the characters that names may not hold as #xx.
QByteArray pdfName(const QByteArray& text) {
    QByteArray name;
    for (const char c : text) {
        // The slash of application/xml becomes #2f; the padding keeps two digits, so a tab is #09.
        if (QByteArrayView("()<>[]{}/%#").contains(c) || c < '!' || c > '~') {
            name += '#' + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        } else {
            name += c;
        }
    }
    return name;
}

} // namespace

QByteArray PdfAssociatedFile::associate(const QByteArray& pdf, const QString& fileName, const QByteArray& content,
                                        const QByteArray& mimeType) {
    const QRegularExpressionMatch trailer =
        lastMatch(pdf, QStringLiteral(R"(trailer\s*<<(.*?)>>\s*startxref\s*(\d+))"));
    // The lazy capture ends only at a >> followed by endobj, so nested dictionaries stay inside
    // it.
    const QRegularExpressionMatch catalog =
        lastMatch(pdf, QStringLiteral(R"(\n(\d+) 0 obj\s*<<\s*/Type\s*/Catalog(.*?)>>\s*endobj)"));
    const QString escapedName = QRegularExpression::escape(fileName);
    const QRegularExpressionMatch filespec = lastMatch(
        pdf, QStringLiteral(R"(\n(\d+) 0 obj\s*<<\s*/F \(%1\)\s*/EF <</F (\d+) 0 R>>)").arg(escapedName));
    if (!trailer.hasMatch() || !catalog.hasMatch() || !filespec.hasMatch()) {
        return {};
    }
    const QString trailerBody = trailer.captured(1);
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral(R"(/Size\s+(\d+))")).match(trailerBody);
    if (!size.hasMatch()) {
        return {};
    }
    const QByteArray catalogId = catalog.captured(1).toLatin1();
    const QByteArray filespecId = filespec.captured(1).toLatin1();
    const QByteArray streamId = filespec.captured(2).toLatin1();
    const QByteArray name = fileName.toLatin1();

    QByteArray update = pdf.endsWith('\n') ? QByteArray() : QByteArray("\n");
    std::map<int, qsizetype> offsets;
    const auto object = [&](const QByteArray& id, const QByteArray& body) {
        // Offsets count from the start of the whole file and must be taken before the object is
        // appended.
        offsets[id.toInt()] = pdf.size() + update.size();
        update += id + " 0 obj\n" + body + "\nendobj\n";
    };
    object(streamId, "<<\n/Type /EmbeddedFile\n/Subtype /" + pdfName(mimeType) + "\n/Params <</Size " +
                         QByteArray::number(content.size()) + ">>\n/Length " + QByteArray::number(content.size()) +
                         "\n>>\nstream\n" + content + "\nendstream");
    object(filespecId, "<<\n/Type /Filespec\n/F (" + name + ")\n/UF (" + name + ")\n/EF <</F " + streamId +
                           " 0 R /UF " + streamId + " 0 R>>\n/AFRelationship /Data\n>>");
    object(catalogId, "<<\n/Type /Catalog" + catalog.captured(2).toLatin1() + "/AF [" + filespecId + " 0 R]\n>>");

    const qsizetype xref = pdf.size() + update.size();
    update += "xref\n";
    // The map yields ascending object numbers, each as a section of one. Offset 1234 is written as
    // 0000001234, which keeps the entry at 20 bytes.
    for (const auto& [id, offset] : offsets) {
        update += QByteArray::number(id) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    // No object number is new, so the old /Size still holds; only /Prev is replaced, by the
    // previous startxref.
    QString kept = trailerBody;
    kept.remove(QRegularExpression(QStringLiteral(R"(/Prev\s+\d+)")));
    update += "trailer\n<<" + kept.toLatin1() + "/Prev " + trailer.captured(2).toLatin1() + "\n>>\nstartxref\n" +
              QByteArray::number(xref) + "\n%%EOF\n";
    return pdf + update;
}
