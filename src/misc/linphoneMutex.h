#pragma once

#include <mutex>

namespace vantorel {

// Serialises every use of the SIP library (liblinphone) outside its own callbacks, in
// the whole process: the transport holds it for the library's turn, and the core thread
// while the call and chat handlers run. Recursive, because a handler running under it
// calls transport functions and parses addresses that take it again.
extern std::recursive_mutex linphoneMutex;

} // namespace vantorel
