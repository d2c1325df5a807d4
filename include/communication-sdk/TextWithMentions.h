#pragma once

#include "communication-sdk/Mention.h"

#include <memory>
#include <string>
#include <vector>

namespace vantorel {

// The mentions of known participants in a markdown text, in text order, with that text.
struct TextWithMentions {
    std::vector<std::shared_ptr<Mention>> mentions;
    std::string text;
};

} // namespace vantorel
