#pragma once

// A camera as the SIP stack names it.

#include <string>

namespace vantorel {

class VideoDevice {
public:
    // The SIP stack's video device id.
    std::string id;
    // Never set by the SIP transport.
    bool flag = false;
};

} // namespace vantorel
