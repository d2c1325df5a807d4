#pragma once

#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The program's main window as QML sees it, over a plain Qt Quick window: it remembers the
// last shown visibility and comes back to the front in it, hides instead of closing while the
// user wants the program kept running, takes its icon through the edition's file selector,
// and announces suspend, resume and session locks. The platform's form (PlatformWindow) says
// how the screenshot block and the deep-sleep report are handled.
class QuickWindow : public QQuickWindow {
    Q_OBJECT
    QML_ANONYMOUS
    // The icon path as set; the edition's file selector resolves it.
    Q_PROPERTY(QString windowIcon READ windowIconPath WRITE setWindowIconPath NOTIFY windowIconChanged)
    Q_PROPERTY(bool blockScreenshots READ blockScreenshots WRITE setBlockScreenshots)
    Q_PROPERTY(bool isActive READ isActive NOTIFY activeChanged)
    // False where nothing could bring a hidden window back (no tray): closing then closes,
    // whatever the user setting says.
    Q_PROPERTY(bool hideOnCloseAllowed READ hideOnCloseAllowed WRITE setHideOnCloseAllowed)
public:
    explicit QuickWindow(QWindow* parent = nullptr);
    ~QuickWindow() override;

    QString windowIconPath() const { return iconPath_; }
    void setWindowIconPath(const QString& path);
    bool blockScreenshots() const { return screenshotsBlocked_; }
    void setBlockScreenshots(bool blocked);
    bool hideOnCloseAllowed() const { return hideOnCloseAllowed_; }
    void setHideOnCloseAllowed(bool allowed) { hideOnCloseAllowed_ = allowed; }

    Q_INVOKABLE void bringToFront();
    // Where a window of this size opens when it has no place of its own: centred in the free
    // area of the screen that holds the pointer (of its own screen where none does), its
    // top-left corner kept inside that area.
    Q_INVOKABLE QPoint centredPosition(int width, int height) const;

public slots:
    // The SDK has reached deep sleep. Called on the SDK's output thread.
    virtual void onEnteredDeepSleep() = 0;

signals:
    void windowIconChanged();
    void lockScreenChanged(bool locked);
    // The machine is about to suspend: put the SDK to sleep.
    void willSuspend();
    // The machine has resumed: wake the SDK.
    void wakeup();

protected:
    void closeEvent(QCloseEvent* event) override;
    virtual void platformSetScreenshotsBlocked(bool blocked) = 0;

private slots:
    void onWindowVisibilityChanged(QWindow::Visibility visibility);

private:
    Visibility savedVisibility_ = AutomaticVisibility;
    QString iconPath_;
    bool screenshotsBlocked_ = false;
    bool hideOnCloseAllowed_ = true;
};
