/*
 * Compares the Theme object of each edition with values written out here, and checks what depends
 * on it: the contrast of texts, the icon fonts, the main window's background and a translucent
 * white. The expected values start from one full base map, and the editions that differ replace
 * some entries of a copy. Most tests build an EditionEngine for one edition, ask it for the theme
 * and read properties by name. The types that the main window's pages import are registered once,
 * before any test function builds an engine.
 */
#include "support/EditionEngine.h"
#include "support/Screenshot.h"
#include "support/TestRegistry.h"
#include "tavimo/app/StartupRegistrations.h"

#include <QColor>
#include <QFontDatabase>
#include <QQuickWindow>
#include <QtTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace {

using Values = std::map<QString, QVariant>;

// QColor keeps the alpha as a 16-bit number, so 0.9 is stored rounded. Expected and actual colours
// are compared exactly, so the theme's own colour has to end in the same rounded value.
QVariant rgba(int red, int green, int blue, double alpha) {
    QColor colour(red, green, blue);
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// The base theme, property by property.
Values baseTheme() {
    // This map has to be complete: the test compares the names in both directions, so a property
    // added to the theme fails until it has an entry here. Only the three fontAwesome names are
    // added by the test itself.
    Values values;
    // Six hex digits give an opaque colour, and the case of the letters does not matter to QColor.
    // The translucent colours need an alpha and are added further down.
    const std::pair<const char*, const char*> colours[] = {
        {"defaultColor", "#303a50"},
        {"defaultColor80", "#576071"},
        {"defaultColor60", "#838996"},
        {"defaultColor60activeTint20", "#647393"},
        {"defaultColor25", "#C6CCD3"},
        {"defaultColor25activeTint20", "#9AABD1"},
        {"defaultColor5", "#ecf2f6"},
        {"defaultColor5activeTint20", "#BACCF4"},
        {"defaultColorTint5", "#f7f7f8"},
        {"grey", "#c1c9c9"},
        {"greyLight", "#ececec"},
        {"white", "#ffffff"},
        {"black", "#000000"},
        {"white80", "#eaebed"},
        {"white60", "#acb0b9"},
        {"selected", "#87ceeb"},
        {"errorColor", "#ff0000"},
        {"errorTextColor", "#ff9a9a"},
        {"hintTextColor", "#5f6673"},
        {"activeColor", "#b61928"},
        {"activeColorOutline", "#cf828a"},
        {"activeColorLight", "#f7e8e9"},
        {"awayColor", "#f6c342"},
        {"favoriteColor", "#f6c342"},
        {"acceptCallColor", "#18B218"},
        {"onlineColor", "#7fcc82"},
        {"defaultColorActive", "#4484ae"},
        {"defaultColorActive10", "#ecf2f6"},
        {"attentionColor", "#acb0b9"},
        {"iconColor", "#b61928"},
        {"selectColor", "#eaebed"},
    };
    for (const auto& [name, value] : colours) {
        values[QString::fromLatin1(name)] = QColor(QString::fromLatin1(value));
    }
    values[QStringLiteral("whiteTransparent")] = rgba(255, 255, 255, 0.9);
    // The red, green and blue are those of activeColor in decimal: #b61928 is 182, 25, 40. They
    // are not derived from it, so an edition that replaces activeColor still expects these two
    // tints unchanged.
    values[QStringLiteral("activeColorTransparent01")] = rgba(182, 25, 40, 0.1);
    values[QStringLiteral("activeColorTransparent002")] = rgba(182, 25, 40, 0.02);
    values[QStringLiteral("invertIcons")] = false;
    // Stored as int, yet a property that QML holds as a real would match too, because QVariant
    // compares numbers by their value.
    const std::pair<const char*, int> sizes[] = {
        {"smallHeader", 8}, {"smallTextSize", 9},        {"textSize", 11},   {"textSize12", 12},
        {"textSize14", 14}, {"largeTextSize", 16},       {"textSize16", 16}, {"textSize20", 20},
        {"textSize24", 24}, {"textSizeSingleEmoji", 36},
    };
    for (const auto& [name, value] : sizes) {
        values[QString::fromLatin1(name)] = value;
    }
    values[QStringLiteral("faRegular")] = QStringLiteral("Font Awesome 5 Free");
    values[QStringLiteral("faSolid")] = QStringLiteral("Font Awesome 5 Free");
    values[QStringLiteral("faBrands")] = QStringLiteral("Font Awesome 5 Brands");
    return values;
}

// The map is taken by value, so the caller's copy stays as it was. A name already present is
// overwritten; a misspelt one would be added as a new entry and then fail the comparison of names.
Values withColours(Values values, std::initializer_list<std::pair<const char*, const char*>> colours) {
    for (const auto& [name, value] : colours) {
        values[QString::fromLatin1(name)] = QColor(QString::fromLatin1(value));
    }
    return values;
}

// Entries not listed, such as errorTextColor and white, keep the base value and are still
// compared, so a change to the base map reaches this edition as well.
Values quenlarTheme() {
    Values values = withColours(baseTheme(), {
                                                 {"defaultColor", "#00263E"},
                                                 {"defaultColor80", "#63666A"},
                                                 {"defaultColor60", "#63666A"},
                                                 {"defaultColor60activeTint20", "#978C84"},
                                                 {"defaultColor25", "#B1B1B3"},
                                                 {"defaultColor25activeTint20", "#ADA39B"},
                                                 {"defaultColor5", "#C9C9C8"},
                                                 {"defaultColor5activeTint20", "#C0B7B0"},
                                                 {"defaultColorTint5", "#D8D9DB"},
                                                 {"grey", "#B1B1B3"},
                                                 {"greyLight", "#C9C9C8"},
                                                 {"hintTextColor", "#4a505c"},
                                                 {"activeColor", "#003399"},
                                                 {"activeColorOutline", "#001199"},
                                                 {"activeColorLight", "#005599"},
                                                 {"defaultColorActive", "#0094D5"},
                                                 {"iconColor", "#00263E"},
                                                 {"selectColor", "#ffffff"},
                                             });
    // Set apart from the list because withColours turns each of its values into a QColor and
    // cannot carry a bool.
    values[QStringLiteral("invertIcons")] = true;
    return values;
}

// Replacing activeColor leaves its outline, light and transparent variants at the base values, so
// these are expected to keep the base's red.
Values zorbalethTheme() {
    return withColours(baseTheme(), {
                                        {"defaultColor", "#19322f"},
                                        {"activeColor", "#32191C"},
                                        {"iconColor", "#32191C"},
                                        {"acceptCallColor", "#1D5124"},
                                        {"attentionColor", "#838996"},
                                    });
}

// The names a QML object declares itself, beyond QtObject's objectName.
QStringList declaredProperties(const QObject& object) {
    QStringList names;
    const QMetaObject* meta = object.metaObject();
    // Property indices count through the base classes first, so starting at QObject's own count
    // skips objectName and nothing else.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        names.append(QString::fromLatin1(meta->property(i).name()));
    }
    return names;
}

// The relative luminance of a colour as the contrast ratio of accessible text measures it.
double luminance(const QColor& colour) {
    // Turns an sRGB channel from 0 to 1 into linear light: a straight line for the darkest values,
    // a power curve above. For example 128 of 255, about 0.502, becomes about 0.216, while 0 and 1
    // stay as they are.
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1 and black 0, with green counting most. The alpha
    // is not looked at: a translucent colour is measured as if it were opaque.
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor& text, const QColor& background) {
    const double first = luminance(text);
    const double second = luminance(background);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

} // namespace

// Lets the map serve as a test data column. The macro needs the alias, since the comma in the
// map's template arguments would split them into two macro arguments, and it has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Values)

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    // The main window's pages import what the program registers at start-up.
    void initTestCase() { registerStartupQmlTypes(); }

    void eachEditionReadsItsOwnThemeFile_data() {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<Values>("expected");
        // The default build's word and "oxuvane" name no theme folder.
        QTest::newRow("vantorel") << QStringLiteral("vantorel") << baseTheme();
        QTest::newRow("oxuvane") << QStringLiteral("oxuvane") << baseTheme();
        QTest::newRow("pelvo-2") << QStringLiteral("pelvo-2") << baseTheme();
        QTest::newRow("quenlar") << QStringLiteral("quenlar") << quenlarTheme();
        QTest::newRow("zorbaleth") << QStringLiteral("zorbaleth") << zorbalethTheme();
    }

    void eachEditionReadsItsOwnThemeFile() {
        QFETCH(QString, edition);
        QFETCH(Values, expected);
        // An edition without a theme folder falls back to the base file silently.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        // Built only after the warning filter is in place. The pattern "." matches any message
        // with at least one character, so a warning while the engine and its theme load fails the
        // row.
        EditionEngine engine(edition);
        QObject* theme = engine.theme();
        QVERIFY(theme != nullptr);

        QStringList expectedNames;
        for (const auto& [name, value] : expected) {
            expectedNames.append(name);
        }
        // No values are expected for these three; only their presence among the declared names is
        // checked.
        expectedNames.append({QStringLiteral("fontAwesomeRegular"), QStringLiteral("fontAwesomeSolid"),
                              QStringLiteral("fontAwesomeBrands")});
        QStringList declared = declaredProperties(*theme);
        // The theme declares its properties in an order of its own while the map yields them by
        // name, so both lists are sorted before they are compared.
        declared.sort();
        expectedNames.sort();
        QCOMPARE(declared, expectedNames);

        for (const auto& [name, value] : expected) {
            // The names have matched by now, so an invalid variant here cannot come from a
            // property that is missing.
            const QVariant actual = theme->property(name.toLatin1().constData());
            QVERIFY2(
                actual == value,
                qPrintable(
                    QStringLiteral("%1 is %2, expected %3").arg(name, actual.toString(), value.toString())));
        }
    }

    // Texts that carry information against what they stand on, in every edition: at least
    // 4.5:1. The theme's other colours are decoration.
    void textsThatCarryInformationAreReadable_data() {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("background");
        // Each entry holds a label for the row, the theme property of the text and the one of its
        // background. The properties are looked up in the loaded theme, so the colours measured
        // are those the edition really gives and not the maps above.
        const std::array<std::array<const char*, 3>, 5> uses{{
            {"the invitation's error line", "errorTextColor", "defaultColor"},
            {"the state pages' texts", "white", "defaultColor"},
            {"stand-in names, search hints and dates", "hintTextColor", "white"},
            {"the labels of tabs not shown", "hintTextColor", "greyLight"},
            {"the pages' texts", "defaultColor", "white"},
        }};
        for (const char* edition : {"vantorel", "pelvo-2", "quenlar", "zorbaleth"}) {
            for (const auto& [use, text, background] : uses) {
                // Four editions and five uses make twenty rows, with names such as "quenlar: the
                // pages' texts", so a failure tells both.
                QTest::addRow("%s: %s", edition, use) << QString::fromLatin1(edition) << QString::fromLatin1(text)
                                                      << QString::fromLatin1(background);
            }
        }
    }

    void textsThatCarryInformationAreReadable() {
        QFETCH(QString, edition);
        QFETCH(QString, text);
        QFETCH(QString, background);
        EditionEngine engine(edition);
        QObject* theme = engine.theme();
        QVERIFY(theme != nullptr);
        const QColor foreground = theme->property(text.toLatin1().constData()).value<QColor>();
        const QColor behind = theme->property(background.toLatin1().constData()).value<QColor>();
        // A missing property, or one that is no colour, arrives as an invalid QColor, whose
        // channels read as black. Without this check it would pass against white with the best
        // ratio there is.
        QVERIFY2(foreground.isValid() && behind.isValid(), "the theme names both colours");
        // For the base's #5f6673 on #ececec the luminances are about 0.132 and 0.839, so the ratio
        // is 0.889 / 0.182, about 4.9, and passes.
        const double ratio = contrast(foreground, behind);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1").arg(text, background).arg(ratio, 0, 'f', 2)));
    }

    void theThemeIsOneInstanceForEveryUse() {
        EditionEngine engine(QStringLiteral("vantorel"));
        // The same folder is imported twice, once plainly and once under a qualifier. Both routes
        // have to reach one object, or a page could hold a theme other than the one its neighbours
        // use.
        const auto document = engine.create(R"(
            import QtQml
            import "qrc:/qml"
            import "qrc:/qml" as Root
            QtObject {
                readonly property QtObject first: Theme
                readonly property QtObject second: Root.Theme
            })");
        QVERIFY(document != nullptr);
        // Comes before the comparisons, since two null pointers would count as equal.
        QVERIFY(document->property("first").value<QObject*>() != nullptr);
        QCOMPARE(document->property("first").value<QObject*>(),
                 document->property("second").value<QObject*>());
        QCOMPARE(document->property("first").value<QObject*>(), engine.theme());
    }

    void theThemeRegistersTheThreeIconFonts() {
        EditionEngine engine(QStringLiteral("vantorel"));
        // The theme has to be loaded before the font database is asked, because the registration
        // of the fonts is a side effect of loading it.
        QVERIFY(engine.theme() != nullptr);
        // Solid and Regular are styles of one family, so the family's name alone could not tell
        // whether both font files were registered. The brands have a family of their own, and its
        // name is enough.
        QVERIFY(
            QFontDatabase::styles(QStringLiteral("Font Awesome 5 Free")).contains(QStringLiteral("Solid")));
        QVERIFY(
            QFontDatabase::styles(QStringLiteral("Font Awesome 5 Free")).contains(QStringLiteral("Regular")));
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Font Awesome 5 Brands")));
    }

    void theMainWindowTakesTheEditionsBackground_data() {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<QColor>("expected");
        // The three colours are the defaultColor entries of the maps above; a change there has to
        // be repeated here.
        QTest::newRow("vantorel") << QStringLiteral("vantorel") << QColor(QStringLiteral("#303a50"));
        QTest::newRow("quenlar") << QStringLiteral("quenlar") << QColor(QStringLiteral("#00263E"));
        QTest::newRow("zorbaleth") << QStringLiteral("zorbaleth") << QColor(QStringLiteral("#19322f"));
    }

    void theMainWindowTakesTheEditionsBackground() {
        QFETCH(QString, edition);
        QFETCH(QColor, expected);
        EditionEngine engine(edition);
        QQmlComponent component(&engine.engine(), QUrl(QStringLiteral("qrc:/qml/main.qml")));
        // The initial property is set before creation is completed, so the window's colour can be
        // read without the window appearing on the screen.
        std::unique_ptr<QObject> window(
            component.createWithInitialProperties({{QStringLiteral("visible"), false}}));
        QVERIFY2(window != nullptr, qPrintable(component.errorString()));
        QCOMPARE(qobject_cast<QQuickWindow*>(window.get())->color(), expected);
    }

    // The veil over the chat page while something is dragged over it.
    void theTransparentWhiteOverBlackIsNinetyPercentWhite() {
        const QImage image = screenshot::render(R"(
            import QtQuick
            import "qrc:/qml"
            Rectangle {
                width: 10; height: 10; color: "black"
                Rectangle { anchors.fill: parent; color: Theme.whiteTransparent }
            })",
                                                QSize(10, 10));
        QVERIFY(!image.isNull());
        // Taken from the middle, away from the edges. White at 0.9 over black is 0.9 * 255 =
        // 229.5, so 229 to 231 are accepted for either way of rounding, and equal channels show
        // that no tint came in.
        const QColor pixel = image.pixelColor(5, 5);
        QVERIFY2(std::abs(pixel.red() - 230) <= 1 && pixel.red() == pixel.green() &&
                     pixel.green() == pixel.blue(),
                 qPrintable(pixel.name()));
    }
};

TAVIMO_TEST_CLASS(ThemeTest);

#include "ThemeTest.moc"
