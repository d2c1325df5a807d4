#pragma once

#include "tavimo/models/messages/GapMessage.h"
#include "tavimo/models/messages/MessageSelection.h"

#include "communication-sdk/MessageList.h"

#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vantorel {
class Message;
} // namespace vantorel

enum class FilteringAmount {
    NothingFiltered = 0,
    FilteredWithoutGap = 1,
    FilteredWithGap = 2,
};

using FilteredEntry = std::variant<std::shared_ptr<GapMessage>, std::shared_ptr<vantorel::Message>>;

// The messages of the page that the selection holds, each run of left-out readable messages
// between two of them as one gap; without a selection the whole page. Any thread.
std::pair<std::vector<FilteredEntry>, FilteringAmount> FilterMessages(vantorel::MessageList page,
                                                                      std::optional<MessageSelection> selection);
