/*
 * Holds the base class's constructor, which only writes a trace line, and its defaulted
 * destructor.
 */
#include "communication-sdk/TransportPublicBase.h"

#include "misc/log.h"

namespace vantorel {

TransportPublicBase::TransportPublicBase() {
    VLOG(1, "TransportPublicBase constructor");
}

TransportPublicBase::~TransportPublicBase() = default;

} // namespace vantorel
