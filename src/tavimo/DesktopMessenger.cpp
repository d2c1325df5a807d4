/*
 * Turns the SDK's events into Qt signals. Each notify call takes at most one event from the queue,
 * and dispatch picks the signal by the event's type id. Only downloaded content carries data to
 * receivers; the other two signals just announce that something happened.
 */
#include "tavimo/DesktopMessenger.h"

#include "communication-sdk/CommonHeaderType.h"
#include "communication-sdk/Event.h"

#include <QDebug>

namespace {
// The event as the class its type id promises; a mismatch is logged and gives none, so that
// no receiver ever sees an empty pointer.
template <class Class> std::shared_ptr<Class> eventAs(const std::shared_ptr<vantorel::Event>& event) {
    // The event must not be null, since the warning below reads its type name; notify has checked
    // that.
    auto typed = std::dynamic_pointer_cast<Class>(event);
    if (!typed) {
        qWarning() << "Event" << event->getTypeName() << "is not of its expected class, dropped";
    }
    return typed;
}
} // namespace

DesktopMessenger::DesktopMessenger(const MessengerPaths& paths, const MessengerComponents& components,
                                   QObject* parent)
    : QObject(parent), vantorel::Messenger(vantorel::CoreTypeLegacy, paths.storageDir, paths.tempDir,
                                           paths.sipConfigDir, paths.factoryConfigFile, paths.caFile, "",
                                           components.transport, nullptr, paths.grammarDir,
                                           components.localKeyHandler) {
    // A queued signal copies its argument through Qt's meta type system, so the type is registered
    // before any event can be emitted.
    qRegisterMetaType<vantorel::DownloadedContentRespPtr>();
}

void DesktopMessenger::notify() {
    if (const auto event = getEvent()) {
        dispatch(event);
    }
}

void DesktopMessenger::dispatch(const std::shared_ptr<vantorel::Event>& event) {
    switch (event->getType()) {
    case vantorel::CommonHeaderType::DB_OPEN_EVENT:
        // VantorelManager connects this signal as blocking, so dispatch must not run on the GUI
        // thread: the emit would wait for itself.
        emit DatabaseOpen();
        break;
    case vantorel::CommonHeaderType::DOWNLOADED_CONTENT:
        if (auto response = eventAs<vantorel::DownloadedContentResp>(event)) {
            emit DownloadedContent(std::move(response));
        }
        break;
    case vantorel::CommonHeaderType::ENTER_DEEP_SLEEP:
        emit enteredDeepSleep();
        break;
    default:
        qDebug() << "Unhandled event" << event->getTypeName();
        break;
    }
}
