#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The words of an exported PDF as a reader's text tool finds them: pdftotext (poppler) gives
// each word with its box in points from the page's top-left corner.
namespace pdfwords {

struct Word {
    // Counted from 1.
    int page = 0;
    QString text;
    QRectF box;
};

struct Page {
    QSizeF size;
    QList<Word> words;
};

// Every page of the file with its words; empty when pdftotext failed (logged).
QList<Page> pages(const QString& pdfPath);

// The words of the pages whose box comes nearer than the margin to the paper's edges, as
// "text (page)" items.
QStringList outside(const QList<Page>& pages, double margin);

} // namespace pdfwords
