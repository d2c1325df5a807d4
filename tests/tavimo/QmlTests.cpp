// Runs the Qt Quick Test files of qml/ with the module "Tavimo" linked in, the helper object
// published as the program publishes it, files resolved through the program's kind of file
// selector (the default build's edition word), and the look pinned for picture checks: the
// Basic style and the DejaVu Sans font (locale, time zone and scale come from the
// environment that ctest gives every desktop test). With "-input <file>" it runs one file.
#include "support/QmlPictures.h"
#include "tavimo/QMLHelpers.h"

#include <QFileSelector>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlFileSelector>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

class QmlTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        const QFont font(QStringLiteral("DejaVu Sans"), 11);
        if (QFontInfo(font).family() != font.family()) {
            qFatal("The font DejaVu Sans is not installed: pictures would not match");
        }
        QGuiApplication::setFont(font);
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("QMLHelpers"), &helpers_);
        engine->rootContext()->setContextProperty(QStringLiteral("Pictures"), &pictures_);
        selector_.setExtraSelectors({QStringLiteral("vantorel")});
        auto* fileSelector = new QQmlFileSelector(engine, engine);
        fileSelector->setSelector(&selector_);
    }

private:
    // Copying stays inside the program; no messenger resolves mentions.
    QMLHelpers helpers_{nullptr, [] { return false; }};
    QmlPictures pictures_;
    QFileSelector selector_;
};

QUICK_TEST_MAIN_WITH_SETUP(tavimo_qml, QmlTestSetup)

#include "QmlTests.moc"
