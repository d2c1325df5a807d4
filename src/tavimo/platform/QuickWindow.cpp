/*
 * Keeps the main window's visibility, closing, icon and screenshot state on top of QQuickWindow.
 * Each visibility change that shows the window is recorded, and bringToFront() restores the
 * recorded one after a hide or a minimise. A close request becomes a hide when both the user
 * setting and hideOnCloseAllowed_ permit it.
 */
#include "tavimo/platform/QuickWindow.h"

#include "tavimo/log/DesktopLog.h"
#include "tavimo/settings/SharedFileSelector.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QSettings>
#include <algorithm>

QuickWindow::QuickWindow(QWindow* parent) : QQuickWindow(parent) {
    connect(this, &QWindow::visibilityChanged, this, &QuickWindow::onWindowVisibilityChanged);
}

// The plain window's destructor hides the window: this part is gone by then.
QuickWindow::~QuickWindow() {
    disconnect(this, &QWindow::visibilityChanged, this, &QuickWindow::onWindowVisibilityChanged);
}

void QuickWindow::onWindowVisibilityChanged(QWindow::Visibility visibility) {
    qCDebug(lcPlatWindow) << "Visibility changed to" << visibility << "/" << windowStates();
    // Hidden and Minimized are not recorded: a maximised window that was minimised comes back
    // maximised.
    if (visibility != Hidden && visibility != Minimized) {
        qCDebug(lcPlatWindow) << "Saved";
        savedVisibility_ = visibility;
    }
}

void QuickWindow::bringToFront() {
    if (visibility() != savedVisibility_) {
        setVisibility(savedVisibility_);
    }
    raise();
    requestActivate();
}

QPoint QuickWindow::centredPosition(int width, int height) const {
    const QScreen* pointerScreen = QGuiApplication::screenAt(QCursor::pos());
    const QRect area = (pointerScreen ? pointerScreen : screen())->availableGeometry();
    // With an area from 0 to 1920, a window 800 wide opens at (1920 - 800) / 2 = 560. One 2000
    // wide would give -40, and max() moves it to 0, so that its left edge stays reachable.
    return {std::max(area.left(), area.left() + (area.width() - width) / 2),
            std::max(area.top(), area.top() + (area.height() - height) / 2)};
}

void QuickWindow::closeEvent(QCloseEvent* event) {
    // Read at every close: the system service writes the setting while the program runs.
    const bool keepRunning = QSettings().value(QStringLiteral("KeepRunningOnClose"), true).toBool();
    if (keepRunning && hideOnCloseAllowed_) {
        // An ignored close event leaves the window open, so it has to be hidden explicitly.
        event->ignore();
        hide();
        return;
    }
    QQuickWindow::closeEvent(event);
}

void QuickWindow::setWindowIconPath(const QString& path) {
    if (path == iconPath_) {
        return;
    }
    iconPath_ = path;
    setIcon(QIcon(selectedResource(path)));
    emit windowIconChanged();
}

void QuickWindow::setBlockScreenshots(bool blocked) {
    // The platform is called on a real change only, not when a value is set again.
    if (blocked == screenshotsBlocked_) {
        return;
    }
    screenshotsBlocked_ = blocked;
    platformSetScreenshotsBlocked(blocked);
}
