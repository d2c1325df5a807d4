// Runs the Qt Quick Test files of qml/ with the module "Tavimo" linked in, the helper object
// published as the program publishes it, files resolved through the program's kind of file
// selector (the default build's edition word), and the look pinned for picture checks: the
// Basic style and the DejaVu Sans font (locale, time zone and scale come from the
// environment that ctest gives every desktop test). Copying out of the program is forbidden
// here, as the guard of the primary selection sees it too; "Manager" is a stand-in, and the
// schemes of UrlOpenings::kSchemes are opened by "Urls", which records them; "SignalProbe"
// tells whether a signal still has a receiver, "MessageStandIns" makes message stand-ins and
// "NameLists" fills lists of names. With "-input <file>" it runs one file.
#include "support/ClipboardProbe.h"
#include "support/ManagerStandIn.h"
#include "support/MessageStandIn.h"
#include "support/NameLists.h"
#include "support/QmlPictures.h"
#include "support/QmlTestLook.h"
#include "support/SignalProbe.h"
#include "support/UrlOpenings.h"
#include "tavimo/app/StartupRegistrations.h"
#include "tavimo/items/PrimarySelectionGuard.h"
#include "tavimo/text/DesktopHelpers.h"
#include "tavimo/text/QMLHelpers.h"

#include <QFileSelector>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlFileSelector>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

class QmlTestSetup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        pinQmlTestLook();
        urls_ = std::make_unique<UrlOpenings>();
        selectionGuard_ = std::make_unique<PrimarySelectionGuard>(copyPasteAllowed);
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        registerStartupQmlTypes();
        engine->rootContext()->setContextProperty(QStringLiteral("QMLHelpers"), &helpers_);
        engine->rootContext()->setContextProperty(QStringLiteral("Pictures"), &pictures_);
        engine->rootContext()->setContextProperty(QStringLiteral("Manager"), &manager_);
        engine->rootContext()->setContextProperty(QStringLiteral("Urls"), urls_.get());
        engine->rootContext()->setContextProperty(QStringLiteral("Clipboard"), &clipboard_);
        engine->rootContext()->setContextProperty(QStringLiteral("SignalProbe"), &signals_);
        engine->rootContext()->setContextProperty(QStringLiteral("MessageStandIns"), &messages_);
        engine->rootContext()->setContextProperty(QStringLiteral("NameLists"), &nameLists_);
        engine->rootContext()->setContextProperty(QStringLiteral("fixedFont"), desktophelpers::makeFixedFont());
        selector_.setExtraSelectors({QStringLiteral("vantorel")});
        auto* fileSelector = new QQmlFileSelector(engine, engine);
        fileSelector->setSelector(&selector_);
    }

private:
    static bool copyPasteAllowed() { return false; }

    // Copying stays inside the program; no messenger resolves mentions.
    QMLHelpers helpers_{nullptr, copyPasteAllowed};
    QmlPictures pictures_;
    ManagerStandIn manager_;
    ClipboardProbe clipboard_;
    SignalProbe signals_;
    MessageStandIns messages_;
    NameLists nameLists_;
    std::unique_ptr<UrlOpenings> urls_;
    std::unique_ptr<PrimarySelectionGuard> selectionGuard_;
    QFileSelector selector_;
};

QUICK_TEST_MAIN_WITH_SETUP(tavimo_qml, QmlTestSetup)

#include "QmlTests.moc"
