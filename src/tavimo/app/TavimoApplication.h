#pragma once

#include "tavimo/app/FreezeDetector.h"

#include <QApplication>
#include <QString>
#include <QTimer>

class QObject;
class QEvent;

// The Qt application object. Besides Qt's own work it logs every mouse press on a Qt Quick
// item with the item's path, and measures how long the GUI thread went without delivering
// an event, so that freezes show in the log.
class TavimoApplication : public QApplication {
    Q_OBJECT
public:
    TavimoApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    // Keeps the event loop delivering at least every 33 ms, so that an idle loop never looks
    // like a stall.
    QTimer heartbeat_;
    // Only the GUI thread's deliveries are measured.
    FreezeDetector freezes_;
};

// The path of a Qt Quick item for the log: from the root item down, per level the object
// name and the QML id ("{name, id}" when both exist); a null text for other objects.
QString objectLogPath(QObject* object);
