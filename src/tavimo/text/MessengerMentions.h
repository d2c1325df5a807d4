#pragma once

#include "communication-sdk/TextWithMentions.h"

#include <string>

namespace vantorel {
class MessengerCommon;
} // namespace vantorel

namespace textforms {

// The mentions of the text whose participants the messenger knows, found as in a message of
// that text. A messenger that cannot be asked (its database is closed in deep sleep or after
// the stop) gives the text without mentions, shown as it was written.
vantorel::TextWithMentions messengerMentions(vantorel::MessengerCommon& messenger, const std::string& text);

} // namespace textforms
