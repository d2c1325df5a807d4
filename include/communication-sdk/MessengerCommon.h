#pragma once

namespace vantorel {

// The application's messenger and, at once, the contract through which the SDK talks
// back to the application. An application derives from it and overrides the listener
// operations it needs.
class MessengerCommon {
public:
    // Attaches this object as the SDK log's listener, names the calling thread "App"
    // and logs the SDK version.
    MessengerCommon();
    // Detaches the SDK log's listener (whichever messenger it is).
    virtual ~MessengerCommon();
    MessengerCommon(const MessengerCommon&) = delete;
    MessengerCommon& operator=(const MessengerCommon&) = delete;

    // Receives every SDK log line (level 0..6) while delivery to the listener is on.
    // Runs on whichever thread logs, so an override must be thread-safe.
    virtual void log(int level, const char* line);
    // Called on the output thread each time an event has been queued for the application.
    virtual void notify();
};

} // namespace vantorel
