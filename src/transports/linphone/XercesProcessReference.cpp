/*
 * Starts Xerces-C++ under a once flag; an XMLException is caught inside the lambda, so call_once
 * counts the run as done and a failed start isn't tried again by later calls.
 */
#include "transports/linphone/XercesProcessReference.h"

#include "misc/log.h"

#include <mutex>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

namespace vantorel {

void XercesProcessReference::hold() {
    static std::once_flag held;
    std::call_once(held, [] {
        // Never stopped: the process's start outlives every core's.
        try {
            xercesc::XMLPlatformUtils::Initialize();
        } catch (const xercesc::XMLException&) {
            VLOG_WARNING("The XML parser library did not start for the process: it starts with every SIP core");
        }
    });
}

} // namespace vantorel
