#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;
class QTextLayout;

// The text of the PDF export. Its fonts are picked by family name, never by what a machine's
// font set-up offers first, and are embedded: DejaVu Sans for the Latin, Greek, Cyrillic, Hebrew
// and Arabic scripts, then Noto families and WenQuanYi Micro Hei (Chinese, Japanese and Korean)
// for what DejaVu lacks, tried per character in that order. Emoji are drawn as the program's
// pictures, so no font needs them; any other character that none of the fonts has is shown as
// a visible stand-in, since an embedded font must hold every glyph that a PDF/A page uses.
class ExportText {
public:
    // The families in the order in which each character is looked up.
    static const QStringList& families();
    // The font with the export's families in place of its own.
    static QFont withFamilies(QFont font);
    // A style sheet for rich text that sets code in DejaVu Sans Mono, then the export's families,
    // in place of the fixed-width font that the machine would pick.
    static QString codeStyleSheet();
    // The text with each character that no export font has replaced, emoji left as they are: a
    // control character by its control picture, an invisible format character left out, any
    // other character by the replacement character. HTML markup keeps its form, as only
    // characters outside ASCII's printable range change.
    static QString drawable(const QString& text);
    // One line of the text in the painter's font, aligned in the rectangle by the flags (of
    // Qt::Alignment), emoji as pictures laid onto the background; the line's box, when asked.
    static void drawLine(QPainter* painter, const QRectF& rect, int flags, const QString& text,
                         const QColor& background, QRectF* bounds = nullptr);
    // The characters from start to end of a laid-out text, drawn at the origin, emoji as
    // pictures laid onto the background.
    static void drawRange(QPainter* painter, const QPointF& origin, const QTextLayout* layout, const QString& text,
                          const QColor& background, int start, int end);
};
