// Runs the Qt Quick Test files of qml/engine/ against the program's controller over a real
// engine with an account enrolled at the stand-in organisation server: "Manager" is a
// VantorelManager whose connectivity, contact and system services are the real ones. The
// engine's fake SIP transport reports two audio devices, two cameras (one the static picture)
// and three capture sizes of which it takes only "qvga". The look is pinned as in
// QmlTests.cpp. "Device" lets a test act as the system and the user outside the window (see
// support/EngineDevice.h). TAVIMO_TEST_TRANSLATIONS may name a resource file with further
// translations under ":/i18n/". With "-input <file>" it runs one file; each file runs in a
// process of its own, over an account of its own.
#include "QuickKeyDerivation.h"
#include "support/EngineDevice.h"
#include "support/QmlPictures.h"
#include "tavimo/app/StartupRegistrations.h"
#include "tavimo/app/VantorelManager.h"
#include "tavimo/settings/LanguageSettings.h"
#include "tavimo/text/QMLHelpers.h"

#include <QApplication>
#include <QFontInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QResource>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

class QmlEngineTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        const QFont font(QStringLiteral("DejaVu Sans"), 11);
        if (QFontInfo(font).family() != font.family()) {
            qFatal("The font DejaVu Sans is not installed: pictures would not match");
        }
        QGuiApplication::setFont(font);
        device_ = std::make_unique<EngineDevice>();
        if (!device_->start()) {
            qFatal("The enrolled engine did not start");
        }
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        // As the program does: once the engine exists, before any file loads.
        registerStartupQmlTypes();
        QQmlContext* root = engine->rootContext();
        root->setContextProperty(QStringLiteral("QMLHelpers"), &helpers_);
        root->setContextProperty(QStringLiteral("Pictures"), &pictures_);
        device_->publishManagerWith(
            [root](VantorelManager* manager) { root->setContextProperty(QStringLiteral("Manager"), manager); });
        root->setContextProperty(QStringLiteral("Device"), device_.get());
        const QString translations = qEnvironmentVariable("TAVIMO_TEST_TRANSLATIONS");
        if (!translations.isEmpty() && !QResource::registerResource(translations)) {
            qFatal("The further translations %s could not be registered", qPrintable(translations));
        }
        root->setContextProperty(QStringLiteral("LanguageSettings"), new LanguageSettings(engine, engine));
    }

private:
    static bool copyPasteAllowed() { return false; }

    QMLHelpers helpers_{nullptr, copyPasteAllowed};
    QmlPictures pictures_;
    std::unique_ptr<EngineDevice> device_;
};

// Allocations are unwound the slow way: Qt has no frame pointers, and the leak suppressions of
// its software scene graph name frames above the allocator (tests/lsan.supp). Eight frames
// reach them; the environment's options still win.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0:malloc_context_size=8";
}

int main(int argc, char** argv) {
    // The controller asks its questions in message boxes, which need the widgets' application.
    QApplication app(argc, argv);
    vantorel::test::useQuickKeyDerivation();
    QmlEngineTestSetup setup;
    return quick_test_main_with_setup(argc, argv, "tavimo_qml_engine", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "QmlEngineTests.moc"
