/*
 * Gives the display name of a call state, which is also the index into the table, so names must
 * keep the enumeration's order.
 */
#include "communication-sdk/CallState.h"

namespace vantorel {

std::string callStateToString(int32_t state) {
    static constexpr const char* kNames[] = {
        "None",      "PreDialling", "Dialling",       "Incoming", "Connected",
        "Running",   "PausedByMe",  "PausedByRemote", "Ended",    "Failed",
    };
    // Keeps negative and too large values from reading outside the table.
    if (state < CallStateNone || state > CallStateCallFailed) {
        return "Unknown CallState";
    }
    return kNames[state];
}

} // namespace vantorel
