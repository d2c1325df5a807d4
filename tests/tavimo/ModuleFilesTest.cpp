/*
 * Checks how type names in QML documents resolve against the folders in the program's resources.
 * Two tests read a folder's qmldir as plain text and compare its entries with the files or with
 * expected names. The others hand a short QML source and a base URL to an EditionEngine, made anew
 * for each test or data row, and look at the properties of the object it creates. Since a document
 * may load with a different type of the same name, the tests recognise the type by its property
 * values or by a property that only one candidate has.
 */
#include "support/EditionEngine.h"
#include "support/TestRegistry.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QQuickItem>
#include <QtTest>

namespace {

// The file names that a folder's qmldir gives types, by type name.
QMap<QString, QString> qmldirTypes(const QString& folder) {
    // Stays empty when the qmldir can't be opened, so callers see missing entries and not an
    // error.
    QMap<QString, QString> types;
    QFile qmldir(folder + QStringLiteral("/qmldir"));
    if (!qmldir.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return types;
    }
    while (!qmldir.atEnd()) {
        const QStringList words =
            QString::fromUtf8(qmldir.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The last two words count, which copes with a leading keyword: "singleton Theme
        // theme.qml" gives Theme -> theme.qml. A line with a version between name and file would
        // be stored under the version. The line break still hangs on the last word, hence
        // trimmed(); a blank line yields a single word and is skipped.
        if (words.size() >= 2) {
            types.insert(words.at(words.size() - 2), words.last().trimmed());
        }
    }
    return types;
}

// Base URLs for sources passed in as text: relative imports resolve from them, so "../components"
// in kComponentFile means qrc:/qml/components.
const QUrl kRootFile(QStringLiteral("qrc:/qml/document.qml"));
const QUrl kComponentFile(QStringLiteral("qrc:/qml/components/document.qml"));

} // namespace

class ModuleFilesTest : public QObject {
    Q_OBJECT
private slots:
    void everyComponentFileHasExactlyOneEntry() {
        QStringList named = qmldirTypes(QStringLiteral(":/qml/components")).values();
        // values() comes in the order of the type names, while QDir lists by file name. QDir
        // ignores case and sort() does not, so the orders agree for names all in lower case. A
        // file listed under two types appears twice here and fails the comparison.
        named.sort();
        QCOMPARE(named,
                 QDir(QStringLiteral(":/qml/components")).entryList({QStringLiteral("*.qml")}, QDir::Files));
    }

    void theRootFolderNamesItsSingletons() {
        const auto types = qmldirTypes(QStringLiteral(":/qml"));
        QCOMPARE(types.value(QStringLiteral("Theme")), QStringLiteral("theme.qml"));
        QCOMPARE(types.value(QStringLiteral("Icons")), QStringLiteral("icons.qml"));
    }

    // Which Text a file gets: the folder's where it imports the components folder without a
    // qualifier after Qt Quick, Qt Quick's where it imports it under a qualifier or not at
    // all (the file's own folder ranks below every explicit import).
    void textIsTheComponentWhereTheFolderIsImportedPlainly_data() {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("themed");
        QTest::newRow("a component importing ../components")
            << QByteArray("import QtQuick\nimport \"..\"\nimport \"../components\"\nText { text: \"a\" }")
            << kComponentFile << true;
        QTest::newRow("a component importing only Qt Quick")
            << QByteArray("import QtQuick\nText { text: \"a\" }") << kComponentFile << false;
        QTest::newRow("the root folder importing components as Components")
            << QByteArray("import QtQuick\nimport \"components\" as Components\nimport \"./pages\"\nText { "
                          "text: \"a\" }")
            << kRootFile << false;
    }

    void textIsTheComponentWhereTheFolderIsImportedPlainly() {
        QFETCH(QByteArray, qml);
        QFETCH(QUrl, url);
        QFETCH(bool, themed);
        EditionEngine engine(QStringLiteral("vantorel"));
        const auto text = engine.create(qml, url);
        QVERIFY(text != nullptr);
        // Each comparison is itself compared with the flag, so an unthemed row requires that all
        // three values differ from the component's, not merely one.
        QCOMPARE(text->property("color").value<QColor>() == QColor(QStringLiteral("#303a50")), themed);
        QCOMPARE(text->property("font").value<QFont>().pixelSize() == 16, themed);
        QCOMPARE(text->property("elide").toInt() == Qt::ElideRight, themed);
    }

    // The components folder's Text takes the edition's colour too.
    void theComponentTextFollowsTheEditionsTheme() {
        // Another edition than in the test above, with another expected colour, so a colour fixed
        // in the component would fail one of them.
        EditionEngine engine(QStringLiteral("quenlar"));
        const auto text =
            engine.create("import QtQuick\nimport \"..\"\nimport \"../components\"\nText {}", kComponentFile);
        QVERIFY(text != nullptr);
        QCOMPARE(text->property("color").value<QColor>(), QColor(QStringLiteral("#00263E")));
    }

    // Where a folder and Quick Controls offer one name, the folder's type wins, since the
    // folder imports stand after the Qt imports; each row tells the two apart by a property
    // that only ours has.
    void theFoldersTypesShadowQuickControls_data() {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QByteArray>("ownProperty");
        QTest::addColumn<bool>("ours");
        QTest::newRow("MenuItem in the side menu's folder")
            << QByteArray("import QtQuick\nimport QtQuick.Controls\nimport \"..\"\nimport "
                          "\"../components\"\nMenuItem {}")
            << kComponentFile << QByteArray("iconColor") << true;
        // The document's own folder is the components folder here too, yet without an explicit
        // import its MenuItem loses to the one from Quick Controls.
        QTest::newRow("MenuItem without the components folder")
            << QByteArray("import QtQuick\nimport QtQuick.Controls\nMenuItem {}") << kComponentFile
            << QByteArray("iconColor") << false;
        QTest::newRow("ProgressBar in the layout's folder")
            << QByteArray("import QtQuick\nimport QtQuick.Controls\nimport \"components\" as Components\n"
                          "import \"./pages\"\nProgressBar {}")
            << kRootFile << QByteArray("leftColor") << true;
        QTest::newRow("ProgressBar without the pages folder")
            << QByteArray("import QtQuick\nimport QtQuick.Controls\nProgressBar {}") << kRootFile
            << QByteArray("leftColor") << false;
    }

    void theFoldersTypesShadowQuickControls() {
        QFETCH(QByteArray, qml);
        QFETCH(QUrl, url);
        QFETCH(QByteArray, ownProperty);
        QFETCH(bool, ours);
        EditionEngine engine(QStringLiteral("vantorel"));
        const auto object = engine.create(qml, url);
        QVERIFY(object != nullptr);
        // property() returns an invalid QVariant for a name the object lacks, which is what marks
        // the Quick Controls type.
        QCOMPARE(object->property(ownProperty.constData()).isValid(), ours);
    }

    void thePagesBarTakesItsProperties() {
        EditionEngine engine(QStringLiteral("vantorel"));
        const auto bar =
            engine.create("import QtQuick\nimport QtQuick.Controls\nimport \"components\" as Components\n"
                          "import \"./pages\"\nProgressBar { progress: 0.5; leftColor: \"red\" }",
                          kRootFile);
        // Assigning a property that the type doesn't declare makes the document fail to load, so
        // this check already rules out the Quick Controls bar.
        QVERIFY(bar != nullptr);
        QCOMPARE(bar->property("progress").toReal(), 0.5);
        QCOMPARE(bar->property("leftColor").value<QColor>(), QColor(Qt::red));
    }

    void aNameThatNoImportProvidesFailsTheFile() {
        EditionEngine engine(QStringLiteral("vantorel"));
        // Must precede create(): the expected warning is registered in advance, and the test also
        // fails if it never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ProgressBar is not a type")));
        QVERIFY(engine.create("import QtQuick\nimport \"components\" as Components\nProgressBar {}",
                              kRootFile) == nullptr);
    }
};

TAVIMO_TEST_CLASS(ModuleFilesTest);

#include "ModuleFilesTest.moc"
