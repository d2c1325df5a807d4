#include "communication-sdk/MessengerCommon.h"

#include "crypto/MbedtlsThreading.h"
#include "misc/log.h"
#include "misc/version.h"

namespace vantorel {

MessengerCommon::MessengerCommon() {
    attachLogListener(this);
    setThreadName("App");
    logSdkVersion();
    MbedtlsThreading::getInstance();
    VLOG_INFO("MessengerCommon constructor %p", static_cast<void*>(this));
    VLOG_INFO("MessengerCommon constructor end %p", static_cast<void*>(this));
}

MessengerCommon::~MessengerCommon() {
    VLOG_INFO("~MessengerCommon %p", static_cast<void*>(this));
    detachLogListener();
}

void MessengerCommon::log(int /*level*/, const char* /*line*/) {}

void MessengerCommon::notify() {}

} // namespace vantorel
