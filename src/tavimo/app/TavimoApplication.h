#pragma once

#include "tavimo/app/FreezeDetector.h"

#include <QApplication>
#include <QString>

class QObject;
class QEvent;

// The Qt application object. Besides Qt's own work it logs every mouse press on a Qt Quick
// item with the item's path, and measures how long the GUI thread spends on each event it
// delivers, so that freezes show in the log. It keeps no timer: an idle program sleeps.
class TavimoApplication : public QApplication {
    Q_OBJECT
public:
    TavimoApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    // Only the GUI thread's outermost deliveries are measured: a nested one is part of them.
    FreezeDetector freezes_;
    int deliveryDepth_ = 0;
};

// The path of a Qt Quick item for the log: from the root item down, per level the object
// name and the QML id ("{name, id}" when both exist); a null text for other objects.
QString objectLogPath(QObject* object);
