/*
 * Sorts the events that pass through the filter by type and turns two of them into signals. A
 * file-open event with a non-local URL sends that URL on as UTF-8 bytes, and a change to the
 * active state asks for the window. The signal goes out before the event continues to its target.
 */
#include "tavimo/services/EventHandler.h"

#include <QApplicationStateChangeEvent>
#include <QDebug>
#include <QFileOpenEvent>

bool EventHandler::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FileOpen: {
        const auto* open = static_cast<QFileOpenEvent*>(event);
        // Qt gives an opened file a file URL as well: only other URLs are invitations.
        if (!open->url().isEmpty() && !open->url().isLocalFile()) {
            const QString url = open->url().toString();
            qInfo() << "Event detected with an invitation url:" << url;
            emit StartProvisioningWithUrl(url.toUtf8());
        } else if (!open->file().isEmpty()) {
            qInfo() << "Event detected but no invitation was found";
        }
        return false;
    }
    case QEvent::ApplicationStateChange:
        // Changes to other states, such as inactive or hidden, emit nothing.
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() == Qt::ApplicationActive) {
            emit ShowApplicationWindow();
        }
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}
