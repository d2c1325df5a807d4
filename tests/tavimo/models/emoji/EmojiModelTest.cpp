/*
 * Compares what the emoji model returns for each role with the global emoji tables it reads from.
 * The skin-tone cases run from a table of variants and rows, since the form shown depends on how
 * many forms an emoji has. Other tests put the model over a part of the catalogue, ask for rows
 * and roles it does not serve, and watch its change signal. The last one builds the QML types from
 * source text to see which of them QML may create.
 */
#include "tavimo/models/emoji/EmojiModel.h"

#include "support/TestRegistry.h"
#include "tavimo/emoji/EmojiTables.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

// Rows of the catalogue with one form, with six (base and five skin tones) and with a grid
// of skin-tone pairs.
constexpr int kGrinningFace = 0;
// Has to be a row with six forms, as the cases below expect its forms 1 and 5; reordering the
// catalogue means changing this number.
constexpr int kThumbsUp = 193;

// Looks for an exact number of forms, not a minimum. It returns -1 when no row has it, so the
// result must be checked before it is used as an index.
int firstRowWithForms(qsizetype count) {
    for (int row = 0; row < emojiCount; ++row) {
        if (emojiVariations[row].size() == count) {
            return row;
        }
    }
    return -1;
}

} // namespace

class EmojiModelTest : public QObject {
    Q_OBJECT
private slots:
    void theRolesAreNamedFromTheFirstUserRoleOn() {
        const EmojiModel model;
        // Qt::UserRole is 256, so the model's own roles begin one above it, at 257; 0 is
        // Qt::DisplayRole.
        const QHash<int, QByteArray> expected{
            {0, "display"},        {257, "name"},       {258, "allNamesTextRole"},
            {259, "group"},        {260, "variations"}, {261, "variationsPreview"},
            {262, "hasVariations"}};
        QCOMPARE(model.roleNames(), expected);
        QCOMPARE(model.rowCount(), int(emojiCount));
        // The parent makes no difference: asked below row 3, the model still gives the full count.
        QCOMPARE(model.rowCount(model.index(3)), int(emojiCount));
    }

    void theVariantPicksEachEmojisOwnForm_data() {
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("preview");
        const int pairGrid = firstRowWithForms(36);
        // A failure here leaves the data function before a row of -1 could reach the table
        // look-ups.
        QVERIFY(pairGrid >= 0);
        // The preview is the counterpart of the form shown: the last form, here 5, while the base
        // is shown, and the base while a toned form is shown.
        QTest::newRow("no tone: base, preview the last form") << 0 << kThumbsUp << 0 << 5;
        // With a single form, 3 mod 1 is 0, and the last form is the base itself, so both are 0.
        QTest::newRow("a tone on an emoji without tones: base twice") << 3 << kGrinningFace << 0 << 0;
        // The variant wraps at the emoji's own number of forms: 7 mod 6 is form 1, a toned one, so
        // the preview is the base.
        QTest::newRow("7 mod 6") << 7 << kThumbsUp << 1 << 0;
        // With 36 forms 7 does not wrap, so form 7 is shown.
        QTest::newRow("a longer list: the same position of its own") << 7 << pairGrid << 7 << 0;
        // Treated as 0 and not wrapped from the end: -2 gives form 0 with form 5 as preview, just
        // as variant 0 does.
        QTest::newRow("a negative tone shows the base") << -2 << kThumbsUp << 0 << 5;
    }
    void theVariantPicksEachEmojisOwnForm() {
        QFETCH(int, variant);
        QFETCH(int, row);
        QFETCH(int, shown);
        QFETCH(int, preview);
        EmojiModel model;
        model.setVariant(variant);
        const QModelIndex index = model.index(row);
        const QStringList& forms = emojiVariations[row];
        QCOMPARE(model.data(index, EmojiBaseModel::DisplayRole).toString(), forms[shown]);
        QCOMPARE(model.data(index, EmojiBaseModel::VariationsPreview).toString(), forms[preview]);
        QCOMPARE(model.data(index, EmojiBaseModel::Variations).toStringList(), forms);
        QCOMPARE(model.data(index, EmojiBaseModel::HasVariations).toBool(), forms.size() > 1);
        QCOMPARE(model.data(index, EmojiBaseModel::AllNamesTextRole).toString(), emojiSearchKeys[row]);
        QCOMPARE(model.data(index, EmojiBaseModel::Group).toString(), emojiGroups[row]);
    }

    void aCategoryViewListsItsOwnRun() {
        EmojiTables flags = emojiCatalogue;
        // The row where the flags begin. The eight groups before them hold 1583 emoji together, as
        // the sizes in the provider's test add up.
        constexpr qint64 kFirstFlag = 1583;
        flags.count = 269;
        // All columns must move by the same amount, or one row would mix the forms of one emoji
        // with the group of another. Row 0 of the view is then catalogue row 1583 and row 268 is
        // 1851.
        flags.searchKeys += kFirstFlag;
        flags.groups += kFirstFlag;
        flags.variations += kFirstFlag;
        flags.names += kFirstFlag;
        flags.sortedToRow = nullptr;
        EmojiModel model(&flags);
        QCOMPARE(model.rowCount(), 269);
        QCOMPARE(model.data(model.index(0), EmojiBaseModel::DisplayRole).toString(),
                 emojiVariations[kFirstFlag].front());
        QCOMPARE(model.data(model.index(268), EmojiBaseModel::Group).toString(), QStringLiteral("Flags"));
        QVERIFY(!model.data(model.index(269), EmojiBaseModel::DisplayRole).isValid());
    }

    void rowsOutsideTheRunAndUnknownRolesAreEmpty() {
        EmojiModel model;
        QVERIFY(!model.data(model.index(-1), EmojiBaseModel::DisplayRole).isValid());
        QVERIFY(!model.data(model.index(int(emojiCount)), EmojiBaseModel::DisplayRole).isValid());
        // Has to come before the call that logs the line; the test also fails if the line never
        // appears.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Unknown role EmojiBaseModel::EmojiRoles\\(300\\)$"));
        QVERIFY(!model.data(model.index(0), 300).isValid());
        // The name is in the role table, but no view reads it.
        QTest::ignoreMessage(QtWarningMsg, "Unknown role EmojiBaseModel::NameRole");
        QVERIFY(!model.data(model.index(0), EmojiBaseModel::NameRole).isValid());
    }

    void settingTheVariantAnnouncesEveryRowAlsoWhenItStays() {
        EmojiModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The variant is 0 already, yet this call is expected to announce the rows as well, so two
        // calls make two signals.
        model.setVariant(0);
        model.setVariant(2);
        QCOMPARE(changed.count(), 2);
        // Each announcement is a single signal from the first row to the last; its empty role list
        // tells views that any role may have changed.
        for (const QList<QVariant>& change : changed) {
            QCOMPARE(change[0].toModelIndex(), model.index(0));
            QCOMPARE(change[1].toModelIndex(), model.index(int(emojiCount) - 1));
            QVERIFY(change[2].value<QList<int>>().isEmpty());
        }
        QCOMPARE(model.property("variant").toInt(), 2);
    }

    // QML receives the lists and the provider from the program, and makes its own
    // favourites and monitors.
    void theModuleNamesTheEmojiTypes_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("creatable");
        QTest::newRow("EmojiModel") << "EmojiModel" << false;
        QTest::newRow("EmojiProvider") << "EmojiProvider" << false;
        QTest::newRow("FavouriteEmojiModel") << "FavouriteEmojiModel" << true;
        QTest::newRow("EmojiMonitor") << "EmojiMonitor" << true;
    }
    void theModuleNamesTheEmojiTypes() {
        QFETCH(QString, type);
        QFETCH(bool, creatable);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import Tavimo\n%1 {}").arg(type).toUtf8(), QUrl());
        const std::unique_ptr<QObject> object(component.create());
        // A type that QML may not create makes create() return null.
        QCOMPARE(object != nullptr, creatable);
        if (!creatable) {
            // Null alone could also come from a misspelt type or a failed import. The registered
            // reason in the error text proves that the type is known and only its creation is
            // refused.
            QVERIFY2(component.errorString().contains(QLatin1String("Managed from Cpp")),
                     qPrintable(component.errorString()));
        }
    }
};

TAVIMO_TEST_CLASS(EmojiModelTest);

#include "EmojiModelTest.moc"
