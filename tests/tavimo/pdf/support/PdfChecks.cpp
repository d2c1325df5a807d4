/*
 * Runs command-line PDF tools on an exported file and turns their exit codes and printed text into
 * results for tests. Both public functions start their programs through run(), which blocks until
 * the program ends or the time limit passes. The preflight check works on two files written beside
 * the export, first a byte-edited one and then qpdf's rewrite of it, and leaves both there.
 */
#include "PdfChecks.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace pdfchecks {

namespace {

struct Run {
    // Stays at -1 for a crash or a timeout, so a comparison with 0 covers these too.
    int exitCode = -1;
    QString output;
};

Run run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // This also fails when the program could not be started, so a missing tool is reported as not
    // finished.
    if (!process.waitForFinished(300'000)) {
        return {-1, program + QStringLiteral(" did not finish")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

// Blanks over each match, so that every offset after it stays.
QByteArray blankedOut(QByteArray bytes, const QString& pattern) {
    // Latin-1 maps each byte to one character and back, so binary streams survive and match
    // positions equal byte positions.
    QString text = QString::fromLatin1(bytes);
    for (auto it = QRegularExpression(pattern).globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        text.replace(match.capturedStart(), match.capturedLength(), QString(match.capturedLength(), u' '));
    }
    return text.toLatin1();
}

} // namespace

QString preflightA1b(const QString& pdfPath) {
    const QString preflight = QStringLiteral("/usr/share/java/preflight.jar");
    if (!QFile::exists(preflight)) {
        return QStringLiteral("PDFBox Preflight (libpdfbox2-java) is missing");
    }
    QFile source(pdfPath);
    if (!source.open(QIODevice::ReadOnly)) {
        return QStringLiteral("The export cannot be read");
    }
    QByteArray bytes = source.readAll();
    if (!bytes.contains("pdfaid:part=\"3\"")) {
        return QStringLiteral("The export does not declare PDF/A-3");
    }
    bytes.replace("pdfaid:part=\"3\"", "pdfaid:part=\"1\"");
    // "/Names 7 0 R" becomes twelve spaces, so the byte offsets in the cross-reference table still
    // hold.
    for (const char* reference : {R"(/AF \[\d+ 0 R\])", R"(/Names \d+ 0 R)"}) {
        bytes = blankedOut(bytes, QString::fromLatin1(reference));
    }
    const QString edited = pdfPath + QStringLiteral(".edited.pdf");
    const QString copy = pdfPath + QStringLiteral(".a1b.pdf");
    QFile editedFile(edited);
    if (!editedFile.open(QIODevice::WriteOnly) || editedFile.write(bytes) != bytes.size()) {
        return QStringLiteral("The edited copy cannot be written");
    }
    // Closing flushes the buffered bytes before qpdf opens the file.
    editedFile.close();
    const Run rewrite = run(QStringLiteral("qpdf"), {QStringLiteral("--newline-before-endstream"), edited, copy});
    if (rewrite.exitCode != 0) {
        return rewrite.output;
    }
    QStringList classPath{preflight};
    for (const char* jar : {"pdfbox2", "fontbox2", "xmpbox", "commons-logging", "javax.activation", "jaxb-api"}) {
        classPath << QStringLiteral("/usr/share/java/%1.jar").arg(QString::fromLatin1(jar));
    }
    const Run valid = run(QStringLiteral("java"), {QStringLiteral("-cp"), classPath.join(u':'),
                                                   QStringLiteral("org.apache.pdfbox.preflight.Validator_A1b"), copy});
    // Both signs are required: exit code 0 without the sentence still returns the output.
    return valid.exitCode == 0 && valid.output.contains(QStringLiteral("is a valid PDF/A-1b file")) ? QString()
                                                                                                  : valid.output;
}

QList<Font> fonts(const QString& pdfPath) {
    const Run listing = run(QStringLiteral("pdffonts"), {pdfPath});
    if (listing.exitCode != 0) {
        return {};
    }
    // name, type (possibly two words), encoding, then emb sub uni and the object number.
    static const QRegularExpression row(QStringLiteral(R"(^(?:[A-Z]{6}\+)?(\S+)\s.*\s(yes|no)\s+(?:yes|no)\s+(?:yes|no)\s+\d+\s+\d+$)"));
    QList<Font> found;
    // The first two lines are the column titles and the dashes.
    for (const QString& line : listing.output.split(u'\n').mid(2)) {
        const auto match = row.match(line.trimmed());
        if (match.hasMatch()) {
            // The pattern is anchored at the end, where three flags and two numbers must stand, so
            // the second capture is the "emb" column. "ABCDEF+Sans" is captured as "Sans".
            found.append({match.captured(1), match.captured(2) == u"yes"});
        }
    }
    return found;
}

} // namespace pdfchecks
