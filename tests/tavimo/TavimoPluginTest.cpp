/*
 * Checks how QML sees the names of one module, driven by a table of name, expected treatment and
 * an extra text. Each row becomes a tiny QML document that puts the name inside an Item, and the
 * outcome is read from the component: a created object, a single error with a fixed description,
 * or a message that the name is not a type. A second pair of methods tries the import itself with
 * different versions. All documents go through the one engine that the test object holds.
 */
#include "support/TestRegistry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>
#include <memory>

namespace {

// What QML may do with a name of the module.
enum class Kind {
    Creatable,
    // Refused with the reason given.
    Refused,
    // Known to QML only as the type of values the program hands over.
    Anonymous,
};

struct ModuleType {
    const char* name;
    Kind kind;
    // Refused: the reason, where empty stands for Qt's own wording. Creatable: the properties
    // QML must set.
    const char* text = "";
};

// The comparison with it is exact, so a Qt that words this refusal differently fails each refused
// row whose text is empty.
const QString kQtRefusal = QStringLiteral("Type cannot be created in QML.");

// A new entry needs no further code, since the data method turns each one into a row. Leaving out
// the third value gives the empty text: no properties for a creatable name, Qt's wording for a
// refused one. Anonymous rows ignore it.
const ModuleType kModuleTypes[] = {
    {"AlphabetModel", Kind::Creatable},
    {"BaseContactList", Kind::Creatable},
    {"BaseList", Kind::Creatable},
    {"CompanyList", Kind::Creatable},
    {"ContactModel", Kind::Creatable},
    {"ContactSortFilterProxyModel", Kind::Creatable},
    {"CustomDropArea", Kind::Creatable},
    {"DepartmentList", Kind::Creatable},
    {"EmojiMonitor", Kind::Creatable},
    {"FavouriteEmojiModel", Kind::Creatable},
    {"FuzzySearchProxyModel", Kind::Creatable, "filterRole: 0"},
    {"FuzzySelectSearchProxyModel", Kind::Creatable, "filterRole: 0"},
    {"InertMouseArea", Kind::Creatable},
    {"Delay", Kind::Creatable},
    {"SemiColumnLayout", Kind::Creatable},
    {"BaseContact", Kind::Refused},
    {"Company", Kind::Refused},
    {"Contact", Kind::Refused},
    {"Department", Kind::Refused},
    {"Room", Kind::Refused},
    {"Team", Kind::Refused},
    {"EmojiModel", Kind::Refused, "Managed from Cpp"},
    {"EmojiProvider", Kind::Refused, "Managed from Cpp"},
    {"ContactList", Kind::Refused},
    {"IdentifiedMimeContent", Kind::Refused},
    {"TeamList", Kind::Refused},
    {"DomainContact", Kind::Anonymous},
    {"GuiPage", Kind::Anonymous},
    {"QMLHelpers", Kind::Anonymous},
    {"Router", Kind::Anonymous},
    {"SelectedRecipientsItem", Kind::Anonymous},
    {"StackModel", Kind::Anonymous},
    {"TextFieldIntValidator", Kind::Anonymous},
};

} // namespace

// The module "Tavimo" as QML imports it: which of its names QML may create, which it refuses
// with which reason, and which it knows only as the types of values.
class TavimoPluginTest : public QObject {
    Q_OBJECT
private slots:
    void eachNameIsCreatedRefusedOrAnonymous_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        for (const ModuleType& type : kModuleTypes) {
            QTest::newRow(type.name) << QString::fromLatin1(type.name) << int(type.kind)
                                     << QString::fromLatin1(type.text);
        }
    }
    void eachNameIsCreatedRefusedOrAnonymous() {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QQmlComponent component(&engine_);
        // For a refused name the text is the expected reason, which would be a syntax error inside
        // the document. For a creatable one it becomes the body, as in "FuzzySearchProxyModel {
        // filterRole: 0 }".
        const QString properties = Kind(kind) == Kind::Creatable ? text : QString();
        component.setData(
            QStringLiteral("import QtQuick\nimport Tavimo\nItem { %1 { %2 } }").arg(name, properties).toUtf8(),
            QUrl());
        switch (Kind(kind)) {
        case Kind::Creatable: {
            // Creating goes further than compiling, so a problem that shows only while the object
            // is built fails the row too. The Item is deleted at the end of this block, before its
            // component.
            const std::unique_ptr<QObject> object(component.create());
            QVERIFY2(object, qPrintable(component.errorString()));
            break;
        }
        case Kind::Refused:
            QVERIFY(component.isError());
            // A second error would mean that something besides the refused name went wrong, such
            // as an import.
            QCOMPARE(component.errors().size(), 1);
            QCOMPARE(component.errors().first().description(), text.isEmpty() ? kQtRefusal : text);
            break;
        case Kind::Anonymous:
            QVERIFY(component.isError());
            // Looks for the name together with the words, as in "Router is not a type", because
            // the whole error string also carries the position in the document.
            QVERIFY2(component.errorString().contains(name + QStringLiteral(" is not a type")),
                     qPrintable(component.errorString()));
            break;
        }
    }

    void onlyTheFirstMajorVersionResolves_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("resolves");
        QTest::newRow("none") << QString() << true;
        QTest::newRow("1.0") << QStringLiteral("1.0") << true;
        QTest::newRow("2.0") << QStringLiteral("2.0") << false;
    }
    void onlyTheFirstMajorVersionResolves() {
        QFETCH(QString, version);
        QFETCH(bool, resolves);
        QQmlComponent component(&engine_);
        component.setData(QStringLiteral("import QtQml\nimport Tavimo %1\nQtObject {}").arg(version).toUtf8(), QUrl());
        // QtObject comes from QtQml, so only the import of the tested module can make the rows
        // differ.
        QCOMPARE(component.isError(), !resolves);
    }

private:
    QQmlEngine engine_;
};

TAVIMO_TEST_CLASS(TavimoPluginTest);
#include "TavimoPluginTest.moc"
