/*
 * Compiles short QML documents against one shared engine to check which names and types the
 * start-up registration makes importable. The registration runs once, before the first case, and
 * the cases after it only read its result. Most cases build a document from a row of data: those
 * that expect success go through create(), which returns the finished object, while those that
 * expect a refusal keep the QQmlComponent themselves, because they need its error text. One
 * further group looks names up in Qt's meta-type system without any QML.
 */
#include "tavimo/app/StartupRegistrations.h"

#include "support/TestRegistry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>
#include <memory>

// The names the start-up gives QML outside the module: enumerations read by name and never
// created, and the classes QML creates under their own URIs.
class StartupRegistrationsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt keeps QML registrations for the whole process and not for one engine, so engine_ sees
    // them although it was constructed before this runs.
    void initTestCase() { registerStartupQmlTypes(); }

    void enumerationsAreReadByName_data() {
        QTest::addColumn<QString>("import");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("expected");
        // The expected values are written as plain numbers and not as the C++ enumerators, so
        // renumbering an enumeration fails here even when its names stay the same.
        QTest::newRow("page tag") << "PageTag" << "PageTag.Room" << 8;
        QTest::newRow("page type") << "PageType" << "PageType.StatelessPage" << 0;
        QTest::newRow("contact type") << "ContactType" << "ContactType.DEPARTMENT_TYPE" << 3;
        QTest::newRow("application state") << "AppState" << "AppState.MIGRATING_FROM_DEVICE" << 10;
        QTest::newRow("message type") << "MessageTypes" << "MessageTypes.NEW_MESSAGES_DIVIDER" << 5;
        QTest::newRow("message state") << "MessageStates" << "MessageStates.DELETED" << 3;
        QTest::newRow("message expiry state") << "MessageExpiryStates" << "MessageExpiryStates.NOTOPENED" << 2;
    }
    void enumerationsAreReadByName() {
        QFETCH(QString, import);
        QFETCH(QString, expression);
        QFETCH(int, expected);
        // For the first row the text imports PageTag 1.0 and binds value to PageTag.Room, which
        // must read back as 8. Both arguments go to one arg() call, so a percent sign in the first
        // could not be taken for a place marker of the second.
        const auto object = create(QStringLiteral("import QtQml\nimport %1 1.0\nQtObject { property int value: %2 }")
                                       .arg(import, expression));
        QVERIFY(object);
        QCOMPARE(object->property("value").toInt(), expected);
    }

    void enumerationHoldersRefuseToBeCreated_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("page tag") << "PageTag";
        QTest::newRow("page type") << "PageType";
        QTest::newRow("contact type") << "ContactType";
        QTest::newRow("message type") << "MessageTypes";
    }
    void enumerationHoldersRefuseToBeCreated() {
        QFETCH(QString, name);
        QQmlComponent component(&engine_);
        // The single argument fills every %1, so "PageTag" gives an import of PageTag followed by
        // a PageTag element.
        component.setData(QStringLiteral("import QtQml\nimport %1 1.0\n%1 {}").arg(name).toUtf8(), QUrl());
        // The refusal comes when the document is compiled, so create() need not be called to see
        // it.
        QVERIFY(component.isError());
        QVERIFY2(component.errorString().contains(QStringLiteral("Error: only enums")),
                 qPrintable(component.errorString()));
    }

    void classesAreCreatedUnderTheirUris_data() {
        QTest::addColumn<QString>("import");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("className");
        QTest::newRow("application state") << "AppState" << "AppState" << "AppState";
        QTest::newRow("validator") << "TextFieldIntValidator" << "TextFieldIntValidator" << "TextFieldIntValidator";
        QTest::newRow("column layout") << "Tavimo" << "SemiColumnLayout" << "SemiColumnLayout";
        // The name in QML and the C++ class name differ in this row: the document writes
        // MessageModel, and the meta-object reports messageModel.
        QTest::newRow("message model") << "Message" << "MessageModel" << "messageModel";
    }
    void classesAreCreatedUnderTheirUris() {
        QFETCH(QString, import);
        QFETCH(QString, type);
        QFETCH(QString, className);
        const auto object = create(QStringLiteral("import %1 1.0\n%2 {}").arg(import, type));
        QVERIFY(object);
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    }

    // Declaring a property needs only the type's name, so the first document is created with the
    // property left unset. Writing the same type as an element asks for an instance and is refused
    // at compile time.
    void aClassWithoutADefaultConstructorIsNamedButNotCreated() {
        QQmlComponent component(&engine_);
        component.setData("import QtQml\nimport Tavimo 1.0\nQtObject { property GroupCallHistoryModel model }", QUrl());
        const std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QQmlComponent creating(&engine_);
        creating.setData("import QtQml\nimport Tavimo 1.0\nGroupCallHistoryModel {}", QUrl());
        QVERIFY(creating.isError());
        QVERIFY2(creating.errorString().contains(QStringLiteral("Element is not creatable.")),
                 qPrintable(creating.errorString()));
    }

    // Types added to the Tavimo URI must not hide those the module brings itself. If Updater could
    // not be resolved, the binding would fail and version would stay empty.
    void theModulesOwnTypesStayBesideTheOnesAddedToIt() {
        const auto object = create(QStringLiteral("import QtQml\nimport Tavimo 1.0\n"
                                                  "QtObject { property string version: Updater.version }"));
        QVERIFY(object);
        QVERIFY(!object->property("version").toString().isEmpty());
    }

    void queuedConnectionsAndQmlKnowTheTypesByName_data() {
        QTest::addColumn<QByteArray>("name");
        for (const char* name :
             {"AlphabetModel::RoleNames", "ContactModel::RoleNames", "FuzzySearchProxyModel::RoleNames",
              "EmojiBaseModel::EmojiRoles", "EmojiProvider::EmojiProviderRoles", "IdentifiedMimeContent::MimeCategory",
              "EmojiBaseModel*", "QAbstractItemModel*", "QAbstractListModel*", "QAbstractProxyModel*",
              "QSortFilterProxyModel*", "QIntValidator*", "QAbstractItemModel::LayoutChangeHint",
              "QAbstractItemModel::CheckIndexOption"}) {
            // The name serves as the row's tag too, so a failure says which type is missing.
            QTest::newRow(name) << QByteArray(name);
        }
    }
    void queuedConnectionsAndQmlKnowTheTypesByName() {
        QFETCH(QByteArray, name);
        QVERIFY(QMetaType::fromName(name).isValid());
    }

    // An import finds only the major version that was registered: PageTag answers to 1.0 in the
    // rows above, and 2.0 must fail.
    void anotherMajorVersionIsNotFound() {
        QQmlComponent component(&engine_);
        component.setData("import QtQml\nimport PageTag 2.0\nQtObject {}", QUrl());
        QVERIFY(component.isError());
    }

private:
    // Returns null when the text does not compile or the object cannot be made, with the reason in
    // the log. The object has no parent and belongs to the caller. It outlives the local component
    // but must go before engine_, which holds for the cases because they keep it in a local
    // variable.
    std::unique_ptr<QObject> create(const QString& text) {
        QQmlComponent component(&engine_);
        component.setData(text.toUtf8(), QUrl());
        std::unique_ptr<QObject> object(component.create());
        if (!object) {
            qWarning() << component.errorString();
        }
        return object;
    }

    QQmlEngine engine_;
};

TAVIMO_TEST_CLASS(StartupRegistrationsTest);
#include "StartupRegistrationsTest.moc"
