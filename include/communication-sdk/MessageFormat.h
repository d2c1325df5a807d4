#pragma once

// How a message's text is written (column format of messages).

#include <cstdint>

namespace vantorel {

enum MessageFormat : int32_t {
    Plaintext = 1,
    Markdown = 2,
};

} // namespace vantorel
