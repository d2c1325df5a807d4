/*
 * Turns the flat list of emoji entries into rows of cells in two passes. The first, in build(),
 * keeps one Form per untoned entry, hangs each toned entry on the latest Form and opens a
 * PendingRow for a form unless it is a hair or beard one. The family emoji then moves to its new
 * place, and the hair forms join the row of their base. The second pass lays out each row's forms
 * as a single cell, a tone row, a two-person grid or a hair grid. Input that does not fit ends in
 * fail(), which throws.
 */
#include "EmojiCatalogueBuilder.h"

#include <QChar>
#include <QStringList>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>

namespace emoji_generator {
namespace {

constexpr char32_t firstToneModifier = 0x1F3FB;
constexpr char32_t lastToneModifier = 0x1F3FF;
constexpr int tones = 5;
constexpr int columns = tones + 1;

// The rows of a hair-style grid, top to bottom; "plain" is the emoji's own form.
const std::array<QString, 7> hairStyles = {
    QStringLiteral("plain"), QStringLiteral("red hair"), QStringLiteral("curly hair"),
    QStringLiteral("white hair"), QStringLiteral("blond hair"), QStringLiteral("beard"),
    QStringLiteral("bald")};
// Names of the hair and beard entries begin with the emoji they belong to.
const std::array<QString, 3> hairBases = {QStringLiteral("person"), QStringLiteral("man"), QStringLiteral("woman")};

// Where the catalogue departs from the list of Unicode Emoji 15.0: the family emoji, listed
// with the family compositions, is offered among the person symbols after people hugging,
// and Türkiye's flag goes by the country's current short name.
constexpr char32_t familySymbol = 0x1F46A;
const QString familySymbolSubgroup = QStringLiteral("person-symbol");
const QString familySymbolFollows = QStringLiteral("people hugging");
const std::map<QString, QString> currentNames = {
    {QStringLiteral("flag: Turkey"), QStringLiteral("flag: T\u00FCrkiye")}};

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

QString codePoints(const std::u32string& sequence)
{
    QStringList hex;
    for (char32_t codePoint : sequence)
        hex << QStringLiteral("U+%1").arg(static_cast<uint>(codePoint), 4, 16, QLatin1Char('0')).toUpper();
    return hex.join(QLatin1Char(' '));
}

// Tones are numbered 1 to 5 by their offset from the first modifier, so 0x1F3FD gives 3. The order
// in the sequence and repeats are kept: two people of tone 3 give {3, 3}, and an untoned sequence
// gives an empty list.
std::vector<int> tonesOf(const std::u32string& sequence)
{
    std::vector<int> result;
    for (char32_t codePoint : sequence)
        if (codePoint >= firstToneModifier && codePoint <= lastToneModifier)
            result.push_back(static_cast<int>(codePoint - firstToneModifier) + 1);
    return result;
}

// An untoned form with the toned forms that follow it in the list.
struct Form {
    std::u32string untoned;
    QString style;
    std::vector<std::u32string> toned;
};

// The forms are borrowed from the deque in build(), which must outlive the row. The list is never
// empty: the row's own form comes first, and hair forms, if there are any, follow it.
struct PendingRow {
    QString name;
    QString group;
    QString subgroup;
    std::vector<Form*> forms;
};

// "man: red hair" -> {"man", "red hair"}, for the hair and beard entries only.
std::optional<std::pair<QString, QString>> hairEntry(const QString& name)
{
    for (const QString& base : hairBases) {
        const QString prefix = base + QStringLiteral(": ");
        if (name.startsWith(prefix))
            return std::make_pair(base, name.mid(prefix.size()));
    }
    return std::nullopt;
}

// An empty string marks a free cell, so a second form for the same cell, or one beyond the grid,
// is refused instead of overwriting.
void place(std::vector<std::u32string>& cells, std::size_t cell, const std::u32string& sequence)
{
    if (cell >= cells.size() || !cells[cell].empty())
        fail(QStringLiteral("%1 has no free cell %2 of its grid").arg(codePoints(sequence)).arg(cell));
    cells[cell] = sequence;
}

// Called once the forms are placed: place() catches forms that collide, this check catches the
// gaps.
void requireFull(const std::vector<std::u32string>& cells, const Form& form)
{
    if (std::any_of(cells.begin(), cells.end(), [](const std::u32string& cell) { return cell.empty(); }))
        fail(QStringLiteral("the forms of %1 do not fill its grid").arg(codePoints(form.untoned)));
}

// Untoned form, then skin tones 1 to 5.
std::vector<std::u32string> toneRow(const Form& form)
{
    std::vector<std::u32string> cells(columns);
    place(cells, 0, form.untoned);
    for (const std::u32string& toned : form.toned) {
        const std::vector<int> found = tonesOf(toned);
        if (found.size() != 1)
            fail(QStringLiteral("%1 is not a one-tone form").arg(codePoints(toned)));
        place(cells, static_cast<std::size_t>(found[0]), toned);
    }
    requireFull(cells, form);
    return cells;
}

// Column: the first person's tone; row: the second person's. Where either has no tone,
// the cell repeats the untoned form, since the list has no form with one person toned.
std::vector<std::u32string> twoPersonGrid(const Form& form)
{
    std::vector<std::u32string> cells(columns * columns);
    // Row 0 and column 0 take the untoned form, which leaves 36 - 11 = 25 free cells, one for each
    // pair of tones 1 to 5.
    for (std::size_t cell = 0; cell < cells.size(); ++cell)
        if (cell < columns || cell % columns == 0)
            cells[cell] = form.untoned;
    for (const std::u32string& toned : form.toned) {
        const std::vector<int> found = tonesOf(toned);
        if (found.empty() || found.size() > 2)
            fail(QStringLiteral("%1 is not a two-person tone form").arg(codePoints(toned)));
        // A form with one modifier has the same front and back, so it lands on the diagonal: tone
        // 2 goes to cell 2 * 6 + 2 = 14. Tones 1 and 3 go to cell 3 * 6 + 1 = 19.
        const int first = found.front();
        const int second = found.back();
        place(cells, static_cast<std::size_t>(second * columns + first), toned);
    }
    requireFull(cells, form);
    return cells;
}

std::vector<std::u32string> hairGrid(const std::vector<Form*>& forms)
{
    std::vector<std::u32string> cells;
    // The rows follow hairStyles and not the order of the list. Seven styles of six cells each
    // give 42 cells.
    for (const QString& style : hairStyles) {
        const auto form = std::find_if(forms.begin(), forms.end(), [&](const Form* f) { return f->style == style; });
        if (form == forms.end())
            fail(QStringLiteral("%1 has no form with %2").arg(codePoints(forms.front()->untoned), style));
        const std::vector<std::u32string> row = toneRow(**form);
        cells.insert(cells.end(), row.begin(), row.end());
    }
    return cells;
}

void moveFamilySymbol(std::vector<PendingRow>& rows)
{
    const auto family = std::find_if(rows.begin(), rows.end(),
        [](const PendingRow& r) { return r.forms.front()->untoned == std::u32string(1, familySymbol); });
    if (family == rows.end())
        fail(QStringLiteral("the list has no family emoji"));
    PendingRow moved = std::move(*family);
    moved.subgroup = familySymbolSubgroup;
    // Erasing invalidates iterators into the vector, so the row is moved out beforehand and its
    // new neighbour is looked up only afterwards.
    rows.erase(family);
    const auto follows = std::find_if(rows.begin(), rows.end(),
        [](const PendingRow& r) { return r.name == familySymbolFollows && r.subgroup == familySymbolSubgroup; });
    if (follows == rows.end())
        fail(QStringLiteral("the list has no %1 among the %2").arg(familySymbolFollows, familySymbolSubgroup));
    rows.insert(follows + 1, std::move(moved));
}

std::vector<std::u32string> cellsOf(const PendingRow& row)
{
    // A row starts with one form and grows only by hair forms, so seven forms mean a hair grid,
    // and a count other than one or seven means that styles are missing or extra.
    if (row.forms.size() == hairStyles.size())
        return hairGrid(row.forms);
    if (row.forms.size() != 1)
        fail(QStringLiteral("%1 has %2 forms").arg(row.name).arg(row.forms.size()));
    const Form& form = *row.forms.front();
    if (form.toned.empty())
        return {form.untoned};
    // One form with two modifiers is enough to choose the grid, as a two-person emoji may also
    // have forms with a single modifier for both people.
    const bool twoPerson = std::any_of(form.toned.begin(), form.toned.end(),
        [](const std::u32string& toned) { return tonesOf(toned).size() > 1; });
    return twoPerson ? twoPersonGrid(form) : toneRow(form);
}

} // namespace

// Cuts the qualifier at the first ": ", so "kiss: man, man" becomes "kiss" and several rows may
// share a name. Flags keep theirs: "flag: Japan" becomes "Flag of Japan".
QString EmojiCatalogueBuilder::displayName(const QString& listName)
{
    const qsizetype colon = listName.indexOf(QStringLiteral(": "));
    if (colon < 0)
        return listName;
    const QString base = listName.left(colon);
    if (base == QLatin1String("flag"))
        return QStringLiteral("Flag of ") + listName.mid(colon + 2);
    return base;
}

// Character by character: a cased letter is upper (title) case after anything that is not
// a cased letter and lower case after one; "1st" becomes "1St" and "o’clock" "O’Clock".
QString EmojiCatalogueBuilder::titleCase(const QString& name)
{
    QList<uint> codePoints = name.toUcs4();
    bool afterCased = false;
    for (uint& codePoint : codePoints) {
        const char32_t c = codePoint;
        const bool cased = QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c);
        if (cased)
            codePoint = afterCased ? QChar::toLower(c) : QChar::toTitleCase(c);
        afterCased = cased;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), codePoints.size());
}

std::vector<EmojiRow> EmojiCatalogueBuilder::build(const std::vector<EmojiEntry>& entries)
{
    // A deque, because emplace_back leaves references to its elements valid: rows, hairForms and
    // current hold pointers to them, which a growing vector would break.
    std::deque<Form> forms;
    std::vector<PendingRow> rows;
    std::map<QString, std::vector<Form*>> hairForms;
    Form* current = nullptr;
    for (const EmojiEntry& entry : entries) {
        // Tested before the name, since "man: light skin tone" also starts with "man: " and would
        // pass for a hair entry.
        if (!tonesOf(entry.sequence).empty()) {
            if (current == nullptr)
                fail(QStringLiteral("%1 tones no emoji before it").arg(codePoints(entry.sequence)));
            current->toned.push_back(entry.sequence);
            continue;
        }
        const auto renamed = currentNames.find(entry.name);
        const QString& name = renamed == currentNames.end() ? entry.name : renamed->second;
        const auto hair = hairEntry(name);
        current = &forms.emplace_back(Form{entry.sequence, hair ? hair->second : hairStyles[0], {}});
        if (hair)
            hairForms[hair->first].push_back(current);
        else
            rows.push_back(PendingRow{displayName(name), entry.group, entry.subgroup, {current}});
    }
    moveFamilySymbol(rows);
    for (const auto& [base, baseForms] : hairForms) {
        const QString& name = base;
        // Compared with the display name, so the plain entry "man" must have given a row before
        // its hair forms can join it.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const PendingRow& r) { return r.name == name; });
        if (row == rows.end())
            fail(QStringLiteral("hair forms of %1, which has no row").arg(name));
        row->forms.insert(row->forms.end(), baseForms.begin(), baseForms.end());
    }

    std::vector<EmojiRow> result;
    result.reserve(rows.size());
    for (const PendingRow& row : rows)
        result.push_back(EmojiRow{row.name, titleCase(row.name), row.group, row.subgroup, cellsOf(row)});
    return result;
}

} // namespace emoji_generator
