/*
 * Reads the word boxes that pdftotext prints as HTML and lists the words lying too near a page's
 * edge. pages() matches page elements first and then the words within each, and outside() works on
 * that result alone.
 */
#include "PdfWords.h"

#include <QDebug>
#include <QProcess>
#include <QRegularExpression>

namespace pdfwords {

QList<Page> pages(const QString& pdfPath) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfPath, QStringLiteral("-")});
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "pdftotext failed on" << pdfPath << ":" << process.readAllStandardError();
        return {};
    }
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // The lazy match ends at the nearest closing tag, so a page does not swallow the words of the
    // next.
    static const QRegularExpression pagePattern(
        QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">(.*?)</page>)re"),
        QRegularExpression::DotMatchesEverythingOption);
    // Coordinates may be negative, for words that begin beyond the left or top edge.
    static const QRegularExpression wordPattern(
        QStringLiteral(R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re"));
    QList<Page> result;
    for (auto found = pagePattern.globalMatch(html); found.hasNext();) {
        const auto page = found.next();
        Page parsed{QSizeF(page.captured(1).toDouble(), page.captured(2).toDouble()), {}};
        for (auto words = wordPattern.globalMatch(page.captured(3)); words.hasNext();) {
            const auto word = words.next();
            const QPointF topLeft(word.captured(1).toDouble(), word.captured(2).toDouble());
            const QPointF bottomRight(word.captured(3).toDouble(), word.captured(4).toDouble());
            // The page is appended only after its words, so the current size plus one is its
            // number.
            parsed.words.push_back({int(result.size()) + 1, word.captured(5), QRectF(topLeft, bottomRight)});
        }
        result.push_back(parsed);
    }
    return result;
}

QStringList outside(const QList<Page>& pages, double margin) {
    QStringList found;
    for (const Page& page : pages) {
        // With a margin of 20, a 595 by 842 page leaves 20 to 575 across and 20 to 822 down. A box
        // touching that line still counts as inside.
        const QRectF inside = QRectF(QPointF(), page.size).adjusted(margin, margin, -margin, -margin);
        for (const Word& word : page.words) {
            if (!inside.contains(word.box)) {
                found << QStringLiteral("%1 (%2)").arg(word.text).arg(word.page);
            }
        }
    }
    return found;
}

} // namespace pdfwords
