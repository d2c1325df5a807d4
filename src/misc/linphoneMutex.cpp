#include "misc/linphoneMutex.h"

namespace vantorel {

std::recursive_mutex linphoneMutex;

} // namespace vantorel
