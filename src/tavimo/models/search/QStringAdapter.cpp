/*
 * Splits text into grapheme clusters and turns each into one char32_t: its own code point, or a
 * number from a locked table that lives as long as the process. The value alone tells the two
 * apart: below kFirstLongUnit Qt's character functions answer, from there on the table does. Table
 * numbers are given out in order of first use, so they mean nothing outside the running process.
 */
#include "tavimo/models/search/QStringAdapter.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <mutex>
#include <optional>

namespace {

// One past the last Unicode code point, 0x10FFFF, so a table number can never equal a real
// character.
constexpr char32_t kFirstLongUnit = 0x110000;

bool allSpaces(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar unit) { return unit.isSpace(); });
}

// The code point of a grapheme that is exactly one, or none.
std::optional<char32_t> singleCodePoint(const QString& grapheme) {
    // A lone surrogate fails both tests and so gets a table number, like a longer grapheme.
    if (grapheme.size() == 1 && !grapheme.at(0).isSurrogate()) {
        return grapheme.at(0).unicode();
    }
    if (grapheme.size() == 2 && grapheme.at(0).isHighSurrogate() && grapheme.at(1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(grapheme.at(0), grapheme.at(1));
    }
    return std::nullopt;
}

// The graphemes of more than one code point: their numbers, folded forms and space tests.
// Matching reads it from any thread that searches, so it is locked; the graphemes of
// common text are single code points and never reach it.
class LongGraphemes {
public:
    static LongGraphemes& instance() {
        static LongGraphemes table;
        return table;
    }

    char32_t unitOf(const QString& grapheme) {
        const std::lock_guard lock(mutex_);
        return intern(grapheme);
    }

    char32_t folded(char32_t unit) {
        // Takes only units that this table gave out; at() throws for others.
        const std::lock_guard lock(mutex_);
        return entries_.at(unit - kFirstLongUnit).folded;
    }

    bool isSpace(char32_t unit) {
        const std::lock_guard lock(mutex_);
        return entries_.at(unit - kFirstLongUnit).space;
    }

private:
    struct Entry {
        char32_t folded;
        bool space;
    };

    // The folded form is a long grapheme too, or a single code point.
    char32_t intern(const QString& grapheme) {
        // Runs with the mutex already held by unitOf().
        if (const auto known = numbers_.constFind(grapheme); known != numbers_.constEnd()) {
            return *known;
        }
        // A number is the entry's index plus the base: the third grapheme interned gets 0x110002.
        // Entries are never removed, so numbers stay valid.
        const auto unit = static_cast<char32_t>(kFirstLongUnit + entries_.size());
        numbers_.insert(grapheme, unit);
        // Added as its own folded form before folding, because the recursive call below takes the
        // next index.
        entries_.push_back({unit, allSpaces(grapheme)});
        const QString folded = grapheme.toCaseFolded();
        if (folded != grapheme) {
            const std::optional<char32_t> single = singleCodePoint(folded);
            // Calls intern() and not unitOf(), which would lock the mutex a second time. The right
            // side is evaluated before entries_ is indexed, so growth of the vector during the
            // recursion does no harm.
            entries_[unit - kFirstLongUnit].folded = single ? *single : intern(folded);
        }
        return unit;
    }

    std::mutex mutex_;
    QHash<QString, char32_t> numbers_;
    std::vector<Entry> entries_;
};

} // namespace

QStringList QStringAdapter::graphemes(const QString& text) {
    QStringList result;
    // An upper bound, as each grapheme takes at least one UTF-16 unit.
    result.reserve(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype previous = 0;
    // Each boundary closes the slice begun at the previous one, and -1 after the last ends the
    // loop. For an e with a combining accent followed by x, the boundaries 2 and 3 give slices of
    // 2 and 1 units.
    for (qsizetype boundary = finder.toNextBoundary(); boundary > 0; boundary = finder.toNextBoundary()) {
        result.append(text.sliced(previous, boundary - previous));
        previous = boundary;
    }
    return result;
}

QStringAdapter::CodePoint QStringAdapter::unitOf(const QString& grapheme) {
    if (const auto codePoint = singleCodePoint(grapheme)) {
        return *codePoint;
    }
    return LongGraphemes::instance().unitOf(grapheme);
}

std::vector<QStringAdapter::CodePoint> QStringAdapter::toCodePoints(const QString& text) {
    std::vector<CodePoint> units;
    const QStringList parts = graphemes(text);
    units.reserve(parts.size());
    for (const QString& grapheme : parts) {
        units.push_back(unitOf(grapheme));
    }
    return units;
}

QStringAdapter::CodePoint QStringAdapter::toLower(CodePoint unit) {
    return unit < kFirstLongUnit ? QChar::toCaseFolded(unit) : LongGraphemes::instance().folded(unit);
}

bool QStringAdapter::isSpace(CodePoint unit) {
    return unit < kFirstLongUnit ? QChar::isSpace(unit) : LongGraphemes::instance().isSpace(unit);
}
