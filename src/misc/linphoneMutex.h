#pragma once

#include <mutex>

namespace vantorel {

// Serialises every use of the SIP library (liblinphone) outside its own callbacks, in
// the whole process. Recursive, because a handler running inside the transport's
// iteration (which holds it) may parse addresses again.
extern std::recursive_mutex linphoneMutex;

} // namespace vantorel
