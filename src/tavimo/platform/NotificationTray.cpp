#include "tavimo/platform/NotificationTray.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

NotificationTray::NotificationTray(const QIcon& image, const QString& toolTip, QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>(image)) {
    icon_->setToolTip(toolTip);
    connect(menu_->addAction(tr("Open")), &QAction::triggered, this, &NotificationTray::openRequested);
    connect(menu_->addAction(tr("Quit")), &QAction::triggered, this, [] {
        qInfo() << "Quitting through taskbar icon";
        QCoreApplication::quit();
    });
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click, the context menu's click and a middle click leave the window alone.
        if (reason == QSystemTrayIcon::Trigger) {
            emit openRequested();
        }
    });
    icon_->setVisible(true);
    // The icon brings a closed window back: closing it leaves the program running.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

NotificationTray::~NotificationTray() {
    QGuiApplication::setQuitOnLastWindowClosed(true);
}
