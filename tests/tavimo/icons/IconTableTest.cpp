/*
 * Checks the icon table from three sides: as QML sees it, against the characters the three icon
 * fonts draw, and against the generator that writes it. The first tests load the table through a
 * QML engine and read its properties by reflection. The later ones start the generator as a
 * separate process, once on the real package to compare its output with the built table, and then
 * on small made-up packages that it has to refuse. Each test builds its own engine or temporary
 * directory, so they share no state.
 */
#include "support/EditionEngine.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QProcess>
#include <QRawFont>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <map>
#include <vector>

namespace {

// Both ends belong to the range, and it lies below U+10000, so an icon fits in a single QChar.
constexpr char32_t kFirstIcon = 0xF000;
constexpr char32_t kLastIcon = 0xF976;
constexpr char32_t kFullLogo = 0xF4E6;

// A file that cannot be opened gives the same empty result as an empty file, so callers have to
// rule that out before they compare contents.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The table as QML sees it: property names and values, in the order of the QML file.
std::vector<std::pair<QString, QString>> iconTable(EditionEngine& engine) {
    std::vector<std::pair<QString, QString>> table;
    // The small document exposes Icons as a property of its root object, which lets C++ reach it
    // through the meta-object system. If it fails to load, the table stays empty and the count or
    // lookup in the tests fails.
    const auto document = engine.create(
        "import QtQml\nimport \"qrc:/qml\"\nQtObject { readonly property QtObject icons: Icons }");
    const QObject* icons = document ? document->property("icons").value<QObject*>() : nullptr;
    if (icons != nullptr) {
        const QMetaObject* meta = icons->metaObject();
        // Starts after the properties that QObject itself declares, such as objectName, which
        // would otherwise be taken for icons.
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            table.emplace_back(QString::fromLatin1(meta->property(i).name()),
                               meta->property(i).read(icons).toString());
        }
    }
    return table;
}

// Which of the three fonts draw a character, as a key such as "regular+solid".
QString fontsDrawing(char32_t codePoint, const std::map<QString, QRawFont>& fonts) {
    // The map is walked in key order, so the names join alphabetically: "regular+solid" and never
    // the reverse. A character that none of the fonts draws gives an empty key.
    QStringList names;
    for (const auto& [name, font] : fonts) {
        if (font.supportsCharacter(codePoint)) {
            names.append(name);
        }
    }
    return names.join(QLatin1Char('+'));
}

// Outcome of one generator run. An exitCode of -1 stands for a run that did not start, crashed or
// took too long, and matches neither the 0 nor the 1 that the tests expect.
struct Run {
    int exitCode;
    QString errors;
};

Run generate(const QString& package, const QString& output) {
    QProcess generator;
    generator.start(QStringLiteral(TAVIMO_ICON_GENERATOR), {package, output});
    // Waits up to two minutes. The exit status is checked as well, because after a crash the exit
    // code means nothing.
    if (!generator.waitForFinished(120000) || generator.exitStatus() != QProcess::NormalExit) {
        return {-1, QStringLiteral("the generator did not finish")};
    }
    return {generator.exitCode(), QString::fromUtf8(generator.readAllStandardError())};
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class IconTableTest : public QObject {
    Q_OBJECT
private slots:
    void theTableHoldsOneCharacterPerIconInNameOrder() {
        EditionEngine engine(QStringLiteral("vantorel"));
        const auto table = iconTable(engine);
        // Ties in with the font split tested below: 844 + 442 + 151 icons drawn by the fonts, plus
        // the full logo, make 1438.
        QCOMPARE(table.size(), std::size_t{1438});
        for (const auto& [name, value] : table) {
            // The length is tested first, so front() is not called on an empty value.
            QVERIFY2(value.size() == 1 && value.front().unicode() >= kFirstIcon &&
                         value.front().unicode() <= kLastIcon,
                     qPrintable(name));
        }
        // By character code, digits before upper case; strictly, so no name twice.
        QVERIFY(std::adjacent_find(table.begin(), table.end(), [](const auto& left, const auto& right) {
                    // The predicate looks for a neighbouring pair that is not strictly rising, so
                    // equal names are found as well as misplaced ones; reaching the end means
                    // there is none.
                    return !(left.first < right.first);
                }) == table.end());
    }

    void namesAndCodePoints_data() {
        // The samples cover how a list name becomes a property name: dashes go and the next letter
        // turns upper case, while a leading digit stays, as in 500px to fa500px.
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("codePoint");
        QTest::newRow("star") << QStringLiteral("faStar") << 0xF005u;
        QTest::newRow("address-book") << QStringLiteral("faAddressBook") << 0xF2B9u;
        QTest::newRow("pen") << QStringLiteral("faPen") << 0xF304u;
        QTest::newRow("thumbtack") << QStringLiteral("faThumbtack") << 0xF08Du;
        QTest::newRow("dice-d20") << QStringLiteral("faDiceD20") << 0xF6CFu;
        QTest::newRow("500px") << QStringLiteral("fa500px") << 0xF26Eu;
        QTest::newRow("font-awesome-logo-full") << QStringLiteral("faFontAwesomeLogoFull") << 0xF4E6u;
        QTest::newRow("github") << QStringLiteral("faGithub") << 0xF09Bu;
    }

    void namesAndCodePoints() {
        QFETCH(QString, name);
        QFETCH(uint, codePoint);
        EditionEngine engine(QStringLiteral("vantorel"));
        const auto table = iconTable(engine);
        const auto entry =
            std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.first == name; });
        QVERIFY2(entry != table.end(), qPrintable(name));
        QCOMPARE(entry->second, QString(QChar(codePoint)));
    }

    // Every icon that one of the fonts draws has its property, and the fonts share them out
    // as the glyph list says. The one exception is the full logo (U+F4E6): the list gives it
    // all three styles, but the package's fonts draw it only as a ligature, at no code point.
    void theFontsDrawExactlyTheTablesIcons() {
        const std::map<QString, QRawFont> fonts = {
            {QStringLiteral("brands"),
             QRawFont(readAll(QStringLiteral(":/fonts/Font Awesome 5 Brands-Regular-400.otf")), 14)},
            {QStringLiteral("regular"),
             QRawFont(readAll(QStringLiteral(":/fonts/Font Awesome 5 Free-Regular-400.otf")), 14)},
            {QStringLiteral("solid"),
             QRawFont(readAll(QStringLiteral(":/fonts/Font Awesome 5 Free-Solid-900.otf")), 14)},
        };
        // A font that failed to load would draw nothing, and the loop below would then blame the
        // table for it.
        for (const auto& [name, font] : fonts) {
            QVERIFY2(font.isValid(), qPrintable(name));
        }
        EditionEngine engine(QStringLiteral("vantorel"));
        QSet<char32_t> tableCodePoints;
        for (const auto& [name, value] : iconTable(engine)) {
            tableCodePoints.insert(value.front().unicode());
        }
        std::map<QString, int> split;
        // The counter is wider than 16 bits, so it can pass 0xFFFF and end the loop.
        for (char32_t codePoint = 0; codePoint <= 0xFFFF; ++codePoint) {
            const QString drawnBy = fontsDrawing(codePoint, fonts);
            // A character drawn outside the icon range is not an icon and must be missing from the
            // table; inside the range, being drawn by at least one font is enough.
            const bool icon = codePoint >= kFirstIcon && codePoint <= kLastIcon &&
                              (!drawnBy.isEmpty() || codePoint == kFullLogo);
            QVERIFY2(icon == tableCodePoints.contains(codePoint), qPrintable(QString::number(codePoint, 16)));
            // The full logo is left out because it would count under the empty key. Adding 0 still
            // creates an entry, which does no harm to the counts.
            split[drawnBy] += icon && codePoint != kFullLogo ? 1 : 0;
        }
        QCOMPARE(split[QStringLiteral("solid")], 844);
        QCOMPARE(split[QStringLiteral("brands")], 442);
        QCOMPARE(split[QStringLiteral("regular+solid")], 151);
        QCOMPARE(split[QString()], 0);
        QVERIFY(tableCodePoints.contains(0xF4E6));
    }

    void theGeneratorGivesTheBuiltTableAgain() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString output = dir.filePath(QStringLiteral("icons.qml"));
        const Run run = generate(QStringLiteral(TAVIMO_ICON_FONTS_DIR), output);
        QCOMPARE(run.exitCode, 0);
        const QByteArray built = readAll(QStringLiteral(TAVIMO_ICON_TABLE));
        // Without this, a missing table and a missing output would compare equal as two empty
        // arrays.
        QVERIFY(!built.isEmpty());
        QVERIFY(readAll(output) == built);
    }

    void theGeneratorRefusesWhatItCannotVouchFor_data() {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("error");
        // A valid entry, so that in the first row the release number is the only thing to object
        // to.
        const QByteArray star = "star:\n  styles:\n    - solid\n    - regular\n  unicode: f005\n";
        QTest::newRow("another release")
            << QByteArray("5.14.0") << star << QStringLiteral("release \"5.14.0\"");
        QTest::newRow("no code point")
            << QByteArray("5.13.0") << QByteArray("star:\n  styles:\n    - solid\n")
            << QStringLiteral("\"star\" has no code point");
        QTest::newRow("no styles") << QByteArray("5.13.0") << QByteArray("star:\n  unicode: f005\n")
                                   << QStringLiteral("\"star\" has no styles");
        QTest::newRow("outside the icons")
            << QByteArray("5.13.0") << QByteArray("a:\n  styles:\n    - solid\n  unicode: '0041'\n")
            << QStringLiteral("not an icon's");
        // Two different list names and code points that lead to the same property name, faDiceD20,
        // once the dashes are gone.
        QTest::newRow("one name for two icons")
            << QByteArray("5.13.0")
            << QByteArray("dice-d20:\n  styles:\n    - solid\n  unicode: f6cf\n"
                          "dice-d-20:\n  styles:\n    - solid\n  unicode: f6d0\n")
            << QStringLiteral("two icons are named faDiceD20");
        QTest::newRow("empty list") << QByteArray("5.13.0") << QByteArray()
                                    << QStringLiteral("holds no icon");
    }

    void theGeneratorRefusesWhatItCannotVouchFor() {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, list);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The directory has to exist before icons.yml is written, since QFile creates no
        // directories.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("metadata")));
        QVERIFY(
            writeFile(dir.filePath(QStringLiteral("package.json")), "{\"version\": \"" + version + "\"}"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("metadata/icons.yml")), list));
        const QString output = dir.filePath(QStringLiteral("icons.qml"));
        const Run run = generate(dir.path(), output);
        // Exactly 1, so a crash or timeout, reported as -1, does not pass for a refusal.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(error), qPrintable(run.errors));
        // A refusal must leave no output file behind, not even a partial one.
        QVERIFY(!QFile::exists(output));
    }
};

TAVIMO_TEST_CLASS(IconTableTest);

#include "IconTableTest.moc"
