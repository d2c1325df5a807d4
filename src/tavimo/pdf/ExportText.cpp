#include "tavimo/pdf/ExportText.h"

#include "tavimo/text/TextConversions.h"

#include <QCache>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <mutex>
#include <vector>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kControlPictures = 0x2400;
constexpr char32_t kDeleteControlPicture = 0x2421;

// Characters of the Latin-1 range outside the controls: DejaVu Sans has them all.
bool plainLatin(char32_t character) {
    return (character >= 0x20 && character < 0x7F) || (character >= 0xA0 && character <= 0xFF);
}

bool control(char32_t character) {
    return character < 0x20 || (character >= 0x7F && character < 0xA0);
}

// Unicode's default-ignorable characters (joiners, directional marks, variation selectors...):
// invisible, so one that no font has can go without a trace.
bool invisible(char32_t character) {
    static constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
        {0x180B, 0x180F}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
        {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF},
    };
    return std::ranges::any_of(kRanges, [&](const auto& range) {
        return character >= range.first && character <= range.second;
    });
}

// One metrics per export family that the machine has, each without fallback to others.
std::vector<QFontMetricsF> familyMetrics() {
    std::vector<QFontMetricsF> metrics;
    for (const QString& family : ExportText::families()) {
        QFont font(family);
        font.setStyleStrategy(QFont::NoFontMerging);
        if (QFontInfo(font).family() == family) {
            metrics.emplace_back(font);
        }
    }
    return metrics;
}

QString standInFor(char32_t character) {
    if (character < 0x20) {
        return QString(QChar(char16_t(kControlPictures + character)));
    }
    if (character == 0x7F) {
        return QString(QChar(char16_t(kDeleteControlPicture)));
    }
    if (invisible(character)) {
        return {};
    }
    return QString(QChar(char16_t(kReplacement)));
}

// The pictures read so far, by file (their natural size) and by file, size and background (the
// picture flattened for the page). A room shows the same few emoji again and again: each is
// read once, and the PDF writer stores a picture that it is given again only once.
class EmojiPictures {
public:
    struct Picture {
        QImage flat;
        QSizeF shown;
    };

    // The picture as large as it fits into the box with its own aspect ratio, laid onto the
    // background, and the size it is shown at; an empty image when the program has no picture
    // of the emoji.
    Picture flat(const QString& path, const QSizeF& box, const QColor& background) {
        const std::lock_guard lock(mutex_);
        const QSize natural = naturalSize(path);
        if (natural.isEmpty() || box.isEmpty()) {
            return {};
        }
        const QSizeF shown = QSizeF(natural).scaled(box, Qt::KeepAspectRatio);
        // Four pixels per point keep the picture sharp in print.
        const QSize pixels = (shown * 4).toSize().expandedTo(QSize(1, 1));
        const QString key = QStringLiteral("%1 %2x%3 %4")
                                .arg(path)
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(background.rgba(), 0, 16);
        if (const QImage* known = flat_.object(key)) {
            return {*known, shown};
        }
        QImage picture = read(path, pixels, background);
        if (!picture.isNull()) {
            flat_.insert(key, new QImage(picture), int(picture.sizeInBytes() / 1024) + 1);
        }
        return {picture, shown};
    }

private:
    QSize naturalSize(const QString& path) {
        const auto known = naturalSizes_.constFind(path);
        if (known != naturalSizes_.constEnd()) {
            return *known;
        }
        const QSize size = QImageReader(path).size();
        naturalSizes_.insert(path, size);
        return size;
    }

    static QImage read(const QString& path, const QSize& pixels, const QColor& background) {
        QImageReader reader(path);
        reader.setScaledSize(pixels);
        const QImage picture = reader.read();
        if (picture.isNull()) {
            return {};
        }
        QImage flat(pixels, QImage::Format_RGB32);
        flat.fill(background);
        QPainter(&flat).drawImage(0, 0, picture);
        return flat;
    }

    std::mutex mutex_;
    QHash<QString, QSize> naturalSizes_;
    // Up to 16 MB of flattened pictures (costs in kilobytes).
    QCache<QString, QImage> flat_{16 * 1024};
};

// The emoji's picture as large as it fits into the glyph's box with its own aspect ratio,
// centred there; nothing when the program has no picture of it. PDF/A takes no transparency:
// the picture is laid onto the colour it stands on.
void drawEmoji(QPainter* painter, const QString& emoji, const QRectF& box, const QColor& background) {
    static EmojiPictures pictures;
    const QString path = QStringLiteral(":/images/emoji/%1.svg")
                             .arg(textforms::toHexCodepoints(textforms::stripVariationSelectors(emoji)));
    const auto [flat, shown] = pictures.flat(path, box.size(), background);
    if (flat.isNull()) {
        return;
    }
    const QPointF corner = box.center() - QPointF(shown.width() / 2, shown.height() / 2);
    painter->drawImage(QRectF(corner, shown), flat);
}

// Qt draws a run's underline or strike-through from the point the run is drawn at, as wide as
// its glyphs: the run is drawn at its first glyph.
void drawRun(QPainter* painter, const QPointF& origin, QGlyphRun run) {
    QList<QPointF> positions = run.positions();
    if (positions.isEmpty()) {
        return;
    }
    const double left = std::ranges::min(positions, {}, &QPointF::x).x();
    for (QPointF& position : positions) {
        position.rx() -= left;
    }
    run.setPositions(positions);
    painter->drawGlyphRun(origin + QPointF(left, 0), run);
}

// Line by line: the layout's own list joins the runs of one font and style over the whole
// text, and a joined run's underline or strike-through would cover every word between them.
void drawRuns(QPainter* painter, const QTextLayout* layout, const QPointF& origin, int from, int length) {
    if (length <= 0) {
        return;
    }
    for (int index = 0; index < layout->lineCount(); ++index) {
        const QTextLine line = layout->lineAt(index);
        if (line.textStart() + line.textLength() <= from || line.textStart() >= from + length) {
            continue;
        }
        for (const QGlyphRun& run : line.glyphRuns(from, length)) {
            drawRun(painter, origin, run);
        }
    }
}

} // namespace

const QStringList& ExportText::families() {
    // Devanagari, whose shaping a font must declare, comes early: each family before it that
    // lacks the script is tried and turned down with a warning.
    static const QStringList list{
        QStringLiteral("DejaVu Sans"),          QStringLiteral("Noto Sans Devanagari"),
        QStringLiteral("Noto Sans Thai"),       QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Sans Arabic"),     QStringLiteral("Noto Sans Hebrew"),
        QStringLiteral("Noto Sans"),            QStringLiteral("Noto Sans Symbols"),
        QStringLiteral("Noto Sans Symbols2"),   QStringLiteral("Noto Sans Math"),
    };
    return list;
}

QFont ExportText::withFamilies(QFont font) {
    font.setFamilies(families());
    return font;
}

QString ExportText::codeStyleSheet() {
    QStringList quoted{QStringLiteral("'DejaVu Sans Mono'")};
    for (const QString& family : families()) {
        quoted << u'\'' + family + u'\'';
    }
    return QStringLiteral("code, pre, tt, kbd, samp { font-family: %1; }").arg(quoted.join(QStringLiteral(", ")));
}

QString ExportText::drawable(const QString& text) {
    QList<std::pair<qsizetype, qsizetype>> emoji;
    std::vector<QFontMetricsF> metrics;
    QString result;
    result.reserve(text.size());
    for (qsizetype index = 0; index < text.size();) {
        const char32_t character = text.at(index).isHighSurrogate() && index + 1 < text.size()
                                       ? QChar::surrogateToUcs4(text.at(index), text.at(index + 1))
                                       : text.at(index).unicode();
        const qsizetype length = character > 0xFFFF ? 2 : 1;
        const auto keep = [&] {
            if (plainLatin(character) || character == u'\n' || character == u'\t') {
                return true;
            }
            if (control(character)) {
                return false;
            }
            // Looked up only for texts that leave the Latin-1 range.
            if (metrics.empty()) {
                metrics = familyMetrics();
                emoji = textforms::findEmojiRanges(text);
            }
            return std::ranges::any_of(emoji, [&](const auto& range) {
                       return index >= range.first && index < range.second;
                   }) ||
                   std::ranges::any_of(metrics, [&](const QFontMetricsF& font) { return font.inFontUcs4(character); });
        };
        result += keep() ? text.mid(index, length) : standInFor(character);
        index += length;
    }
    return result;
}

void ExportText::drawLine(QPainter* painter, const QRectF& rect, int flags, const QString& text,
                          const QColor& background, QRectF* bounds) {
    const QString shown = drawable(text);
    QTextLayout layout(shown, painter->font(), painter->device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(painter->layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const double width = line.isValid() ? line.naturalTextWidth() : 0.0;
    const double height = line.isValid() ? line.height() : 0.0;
    double x = rect.left();
    if ((flags & Qt::AlignRight) != 0) {
        x = rect.right() - width;
    } else if ((flags & Qt::AlignHCenter) != 0) {
        x = rect.center().x() - width / 2;
    }
    double y = rect.top();
    if ((flags & Qt::AlignBottom) != 0) {
        y = rect.bottom() - height;
    } else if ((flags & Qt::AlignVCenter) != 0) {
        y = rect.center().y() - height / 2;
    }
    if (bounds != nullptr) {
        *bounds = QRectF(x, y, width, height);
    }
    drawRange(painter, QPointF(x, y), &layout, shown, background, 0, int(shown.size()));
}

void ExportText::drawRange(QPainter* painter, const QPointF& origin, const QTextLayout* layout, const QString& text,
                           const QColor& background, int start, int end) {
    auto ranges = textforms::findEmojiRanges(text);
    std::ranges::sort(ranges);
    int position = start;
    for (const auto& [first, last] : ranges) {
        if (int(first) < start || int(last) > end) {
            continue;
        }
        drawRuns(painter, layout, origin, position, int(first) - position);
        // The emoji's glyphs may come from several fonts, or from none (missing glyphs): its
        // picture stands in the box of them all.
        QRectF box;
        for (const QGlyphRun& run : layout->glyphRuns(int(first), int(last - first))) {
            box |= run.boundingRect();
        }
        drawEmoji(painter, text.mid(first, last - first), box.translated(origin), background);
        position = int(last);
    }
    drawRuns(painter, layout, origin, position, end - position);
}
