#include "support/TestRegistry.h"

#include <QFileSelector>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlFileSelector>
#include <QQuickItem>
#include <QtTest>
#include <memory>

// The invitation page as each edition's file selector resolves it: the edition's picture
// beside the invitation, sized as the edition asks, in windows of the main window's smallest
// and initial widths.
class EditionInvitationPagesTest : public QObject {
    Q_OBJECT
private slots:
    void theEditionsPictureStandsBesideTheInvitation_data() {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<int>("pageWidth");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QSize>("size");
        // The word-mark is drawn at half the page less 100 (266 : 42), the icons at their own
        // 512 x 512 whatever the page.
        QTest::newRow("quenlar, 920") << "quenlar" << 920 << "/icons/+quenlar/logo-wide.svg" << QSize(360, 57);
        QTest::newRow("quenlar, 1140") << "quenlar" << 1140 << "/icons/+quenlar/logo-wide.svg" << QSize(470, 74);
        QTest::newRow("zorbaleth, 920") << "zorbaleth" << 920 << "/icons/+zorbaleth/icon.png" << QSize(512, 512);
        QTest::newRow("oxuvane, 1140") << "oxuvane" << 1140 << "/icons/+oxuvane/icon.png" << QSize(512, 512);
        QTest::newRow("pelvo-2, 920") << "pelvo-2" << 920 << "/icons/+pelvo-2/icon.png" << QSize(512, 512);
        QTest::newRow("an edition of no page of its own") << "vantorel" << 920 << "/images/missing-invite.svg"
                                                            << QSize(360, 270);
    }

    void theEditionsPictureStandsBesideTheInvitation() {
        QFETCH(QString, edition);
        QFETCH(int, pageWidth);
        QFETCH(QString, picture);
        QFETCH(QSize, size);
        QQmlEngine engine;
        QObject manager;
        engine.rootContext()->setContextProperty(QStringLiteral("Manager"), &manager);
        QFileSelector selector;
        selector.setExtraSelectors({edition});
        (new QQmlFileSelector(&engine, &engine))->setSelector(&selector);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/pages/missing-invite.qml")));
        std::unique_ptr<QObject> created(component.createWithInitialProperties(
            {{QStringLiteral("width"), pageWidth}, {QStringLiteral("height"), 567}}));
        QVERIFY2(created, qPrintable(component.errorString()));
        auto* page = qobject_cast<QQuickItem*>(created.get());

        QQuickItem* image = nullptr;
        for (QQuickItem* item : page->findChildren<QQuickItem*>()) {
            if (item->inherits("QQuickImage")) {
                image = item;
            }
        }
        QVERIFY(image);
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(page->mapFromItem(image, QPointF(0, 0)).x(), pageWidth / 2.0);
        // Relative to the page it replaces, through the edition's selector.
        const QUrl source = component.url().resolved(image->property("source").toUrl());
        QCOMPARE(engine.interceptUrl(source, QQmlAbstractUrlInterceptor::UrlString).path(), picture);
        QCOMPARE(QSize(qRound(image->width()), qRound(image->height())), size);
    }
};

TAVIMO_TEST_CLASS(EditionInvitationPagesTest);

#include "EditionInvitationPagesTest.moc"
