/*
 * Wraps Qt's event delivery to log mouse presses and to time work on the GUI thread. Each event
 * passes through notify, which names the pressed item by walking up its parents, then times the
 * outermost delivery with a depth counter and hands both times to the freeze detector.
 */
#include "tavimo/app/TavimoApplication.h"

#include "tavimo/log/DesktopLog.h"

#include <QDebug>
#include <QEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QThread>
#include <chrono>

namespace {
std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString levelNames(const QQuickItem* item, const QQmlContext* context) {
    QStringList names;
    if (!item->objectName().isNull()) {
        names.append(item->objectName());
    }
    if (context) {
        const QString id = context->nameForObject(item);
        if (!id.isNull()) {
            names.append(id);
        }
    }
    // An object name "send" with the id "button" gives "{send, button}"; a single name stands
    // without braces, and none gives a null text.
    if (names.size() == 2) {
        return QLatin1Char('{') + names.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    return names.value(0);
}
} // namespace

TavimoApplication::TavimoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TavimoApplication::notify(QObject* receiver, QEvent* event) {
    // Deliveries on other threads say nothing about the GUI thread's stalls; only the GUI
    // thread touches the timing fields.
    if (QThread::currentThread() != thread()) {
        return QApplication::notify(receiver, event);
    }
    // A window is not a Qt Quick item and has no path, so its presses are skipped; other receivers
    // that are not items log as "unknown object".
    if (event->type() == QEvent::MouseButtonPress && qobject_cast<QQuickWindow*>(receiver) == nullptr) {
        const QString path = objectLogPath(receiver);
        qCDebug(lcUi).noquote().nospace()
            << "Button press on: " << (path.isNull() ? QStringLiteral("unknown object") : path);
    }
    // The counter goes 0 to 1 for the outer event. One delivered inside it finds 1, takes no time
    // of its own and leaves the counter at 1 again.
    const bool outermost = deliveryDepth_++ == 0;
    const std::int64_t start = outermost ? steadyNanoseconds() : 0;
    const bool handled = QApplication::notify(receiver, event);
    --deliveryDepth_;
    if (outermost) {
        freezes_.delivered(start, steadyNanoseconds());
    }
    return handled;
}

QString objectLogPath(QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        return QString();
    }
    QStringList levels;
    const QQmlContext* context = nullptr;
    for (const QQuickItem* level = item; level; level = level->parentItem()) {
        // A level without a context of its own keeps the last one found further down, and its id
        // is looked up there.
        if (const QQmlContext* own = QQmlEngine::contextForObject(level)) {
            context = own;
        }
        const QString names = levelNames(level, context);
        if (!names.isEmpty()) {
            // The walk goes from the item up to the root, so prepending puts the root first.
            levels.prepend(names);
        }
    }
    return levels.join(QLatin1Char('/'));
}
