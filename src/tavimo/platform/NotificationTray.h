#pragma once

#include <QObject>
#include <memory>

class QIcon;
class QMenu;
class QSystemTrayIcon;

// The tray icon with its menu: "Open" and a single click on the icon bring the main window to
// the front, "Quit" ends the program. While it shows, closing the last window leaves the
// program running; without it (no tray area, so no icon is made) closing quits, as nothing
// could bring the window back. GUI thread.
class NotificationTray : public QObject {
    Q_OBJECT
public:
    NotificationTray(const QIcon& image, const QString& toolTip, QObject* parent = nullptr);
    ~NotificationTray() override;

    QSystemTrayIcon* icon() const { return icon_.get(); }

signals:
    void openRequested();

private:
    // The menu has no parent widget, and the icon does not own it; the icon goes first.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};
