// Runs the Qt Quick Test files of qml/services/ over a real engine enrolled at the stand-in
// organisation server: "Manager" gives the services and the router made over it, the "logo"
// and "mention" image providers draw its people's logos and pills, "LanguageSettings" is the
// program's, and the look is pinned as in QmlTests.cpp. The helpers find mentions through the engine, as the program's
// do; copying out of the program follows "CopyOut.allowed" (false at first), which a file sets
// in place of the server's feature, "Clipboard" reads and fills the clipboard, and "emojiModel" is
// the emoji catalogue over the engine, as start-up publishes it.
#include "support/ClipboardProbe.h"
#include "support/QmlPictures.h"
#include "support/QmlServices.h"
#include "support/QmlTestLook.h"
#include "tavimo/app/StartupRegistrations.h"
#include "tavimo/images/AsyncLogoImageProvider.h"
#include "tavimo/images/AsyncMentionImageProvider.h"
#include "tavimo/models/emoji/EmojiProvider.h"
#include "tavimo/settings/LanguageSettings.h"
#include "tavimo/text/MessengerMentions.h"
#include "tavimo/text/QMLHelpers.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

class QmlServicesTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        pinQmlTestLook();
        copyOut_.insert(QStringLiteral("allowed"), false);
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
        // As the program publishes it when started without the option "spam", or with it for the
        // files that ask for it through TAVIMO_TEST_AUTO_SPAM.
        engine->rootContext()->setContextProperty(QStringLiteral("autoSpam"),
                                                  qEnvironmentVariableIsSet("TAVIMO_TEST_AUTO_SPAM"));
        engine->rootContext()->setContextProperty(QStringLiteral("CopyOut"), &copyOut_);
        engine->rootContext()->setContextProperty(QStringLiteral("Clipboard"), &clipboard_);
        // As start-up publishes it; the engine's database is open already.
        emoji_ = std::make_unique<EmojiProvider>(*services_->messenger());
        emoji_->onDbOpen();
        engine->rootContext()->setContextProperty(QStringLiteral("emojiModel"), emoji_.get());
        auto* const logos = new AsyncLogoImageProvider(services_->messenger(), kLogoCacheCapacity);
        engine->addImageProvider(QStringLiteral("logo"), logos);
        // As start-up connects it to the controller.
        auto* const mentions = new AsyncMentionImageProvider(services_->messenger(), logos, kMentionCount);
        engine->addImageProvider(QStringLiteral("mention"), mentions);
        QObject::connect(mentions, &AsyncMentionImageProvider::mentionGenerated, services_.get(),
                         &QmlServices::mentionsUpdated, Qt::QueuedConnection);
    }

    void cleanupTestCase() {
        emoji_.reset();
        services_.reset();
    }

private:
    static constexpr unsigned kLogoCacheCapacity = 64;
    // Not used by the provider.
    static constexpr int kMentionCount = 32;

    QQmlPropertyMap copyOut_;
    QMLHelpers helpers_{
        [this](const std::string& text) { return textforms::messengerMentions(*services_->messenger(), text); },
        [this] { return copyOut_.value(QStringLiteral("allowed")).toBool(); }};
    ClipboardProbe clipboard_;
    QmlPictures pictures_;
    std::unique_ptr<QmlServices> services_;
    std::unique_ptr<EmojiProvider> emoji_;
};

QUICK_TEST_MAIN_WITH_SETUP(tavimo_qml_services, QmlServicesTestSetup)

#include "QmlServicesTests.moc"
