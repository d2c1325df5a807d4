#pragma once

#include <QByteArray>
#include <QObject>

// An event filter that reports an invitation link the operating system opens with the program
// and the application becoming active. It never consumes an event.
class EventHandler : public QObject {
    Q_OBJECT
public:
    EventHandler() = default;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void StartProvisioningWithUrl(const QByteArray& arguments);
    void ShowApplicationWindow();
};
