/*
 * Constructs and destroys the transport's settings holder, logging one line on construction.
 */
#include "transports/linphone/LinphoneTransportPublic.h"

#include "misc/log.h"

namespace vantorel {

LinphoneTransportPublic::LinphoneTransportPublic() {
    VLOG(1, "LinphoneTransportPublic constructor");
}

LinphoneTransportPublic::~LinphoneTransportPublic() = default;

} // namespace vantorel
