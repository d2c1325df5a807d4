#pragma once

// Which kind of engine instance holds the storage; only CoreTypeExtension changes the
// engine's behaviour (a lean core without periodic work or calls).

#include <cstdint>

namespace vantorel {

enum CoreType : int32_t {
    CoreTypeLegacy = 0,
    CoreTypeMain = 1,
    CoreTypeExtension = 2,
};

} // namespace vantorel
