#pragma once

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/Messenger.h"
#include "tavimo/MessengerPaths.h"

#include <QMetaType>
#include <QObject>
#include <memory>

namespace vantorel {
class LocalKeyHandler;
class TransportBase;
} // namespace vantorel

// What the engine is built with besides its folders; empty members are made by the engine
// (the SIP transport, the key store in the desktop's Secret Service or a key file). Tests
// hand in their own.
struct MessengerComponents {
    std::shared_ptr<vantorel::TransportBase> transport;
    std::shared_ptr<vantorel::LocalKeyHandler> localKeyHandler;
};

// The application's SDK messenger and the source of the Qt signals of the SDK's events. The
// SDK calls `notify` on its output thread; each event taken off the application queue is
// emitted as the signal of its kind, and receivers on the GUI thread get it queued. Event
// kinds without a signal are logged as unhandled and dropped.
class DesktopMessenger : public QObject, public vantorel::Messenger {
    Q_OBJECT
public:
    DesktopMessenger(const MessengerPaths& paths, const MessengerComponents& components,
                     QObject* parent = nullptr);

    void notify() override;

signals:
    // The main database has opened.
    void DatabaseOpen();
    // The SDK downloaded the phone book (content 0) or the settings (content 1).
    void DownloadedContent(vantorel::DownloadedContentRespPtr response);
    // Both SDK threads sleep and the databases are closed.
    void enteredDeepSleep();

private:
    void dispatch(const std::shared_ptr<vantorel::Event>& event);
};

Q_DECLARE_METATYPE(vantorel::DownloadedContentRespPtr)
