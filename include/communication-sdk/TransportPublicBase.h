#pragma once

#include <cstdint>

namespace vantorel {

// The side of a SIP transport that the application may hold: it tells which kind of
// transport it is, so that the application can reach the settings of that kind.
class TransportPublicBase {
public:
    TransportPublicBase();
    virtual ~TransportPublicBase();

    // 1 for the liblinphone transport.
    virtual int32_t getTransportType() = 0;
};

} // namespace vantorel
