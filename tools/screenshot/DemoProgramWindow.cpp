/*
 * Builds the program's window over a given data folder and drives an enrolment through the same
 * manager. The constructor sets names and folder first, then makes the manager and its helpers,
 * and loads the window last. After that, enrol hands the manager a link and starts provisioning,
 * and isEnrolled reads the outcome from the manager's state.
 */
#include "DemoProgramWindow.h"

#include "tavimo/app/DataFolders.h"
#include "tavimo/app/TavimoMain.h"
#include "tavimo/settings/SharedFileSelector.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

namespace {
// The address travels as percent-encoded JSON: {"url":"a"} becomes %7B%22url%22%3A%22a%22%7D.
QByteArray activationLink(const QString& provisioningUrl) {
    const QByteArray data = QJsonDocument(QJsonObject{{QStringLiteral("url"), provisioningUrl}}).toJson(QJsonDocument::Compact);
    return "vantorel-connect:?" + QUrl::toPercentEncoding(QString::fromUtf8(data));
}

// The application's names and the data folder, before the controller reads them.
QString preparedDataFolder(const QString& dataFolder) {
    QCoreApplication::setOrganizationName(QStringLiteral("Tavimo Demo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavimo"));
    sharedFileSelector().setExtraSelectors({QStringLiteral("vantorel")});
    DataFolders::setAppDataPathOverride(dataFolder);
    setUpProgramLog();
    return QCoreApplication::applicationFilePath();
}
} // namespace

// Members are built in declaration order, so preparedDataFolder runs before the manager only while
// options_ is declared ahead of manager_.
DemoProgramWindow::DemoProgramWindow(const QString& dataFolder, const QString& caFile)
    : options_(QStringList{preparedDataFolder(dataFolder)}),
      manager_(std::make_unique<VantorelManager>(caFile, std::nullopt)),
      helpers_(programHelpers(*manager_)), attachments_(manager_->messenger()) {
    options_.parse(options_.arguments());
    loadMainWindow(engine_, *manager_, *helpers_, options_);
}

QQuickWindow* DemoProgramWindow::window() const {
    return engine_.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine_.rootObjects().first());
}

void DemoProgramWindow::enrol(const QString& provisioningUrl) {
    manager_->parseArguments(activationLink(provisioningUrl));
    // Runs from the event loop, so one must be running; the invitation address is read only then.
    QTimer::singleShot(0, manager_.get(), [this] { manager_->provision(manager_->invitationUrl()); });
}

bool DemoProgramWindow::isEnrolled() const {
    return manager_->appState() == AppState::READY && manager_->provisioningService() == nullptr;
}
