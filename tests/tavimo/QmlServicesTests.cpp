// Runs the Qt Quick Test files of qml/services/ over a real engine enrolled at the stand-in
// organisation server: "Manager" gives the services and the router made over it, the "logo"
// image provider draws its people's logos, "LanguageSettings" is the program's, and the look
// is pinned as in QmlTests.cpp.
#include "support/QmlPictures.h"
#include "support/QmlServices.h"
#include "support/QmlTestLook.h"
#include "tavimo/app/StartupRegistrations.h"
#include "tavimo/images/AsyncLogoImageProvider.h"
#include "tavimo/settings/LanguageSettings.h"
#include "tavimo/text/QMLHelpers.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

class QmlServicesTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        pinQmlTestLook();
        services_ = std::make_unique<QmlServices>();
        if (!services_->start()) {
            qFatal("The engine for the Quick Test files did not start");
        }
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        registerStartupQmlTypes();
        engine->rootContext()->setContextProperty(QStringLiteral("QMLHelpers"), &helpers_);
        engine->rootContext()->setContextProperty(QStringLiteral("LanguageSettings"),
                                                  new LanguageSettings(engine, engine));
        engine->rootContext()->setContextProperty(QStringLiteral("Pictures"), &pictures_);
        engine->rootContext()->setContextProperty(QStringLiteral("Manager"), services_.get());
        // As the program publishes it when started without the option "spam".
        engine->rootContext()->setContextProperty(QStringLiteral("autoSpam"), false);
        engine->addImageProvider(QStringLiteral("logo"),
                                 new AsyncLogoImageProvider(services_->messenger(), kLogoCacheCapacity));
    }

    void cleanupTestCase() { services_.reset(); }

private:
    static constexpr unsigned kLogoCacheCapacity = 64;
    static bool copyPasteAllowed() { return false; }

    QMLHelpers helpers_{nullptr, copyPasteAllowed};
    QmlPictures pictures_;
    std::unique_ptr<QmlServices> services_;
};

QUICK_TEST_MAIN_WITH_SETUP(tavimo_qml_services, QmlServicesTestSetup)

#include "QmlServicesTests.moc"
