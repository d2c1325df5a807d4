#pragma once

#include "communication-sdk/MessageClass.h"

namespace vantorel {

// The answer to a request that this build has no handler for: the requester hears that
// nothing was done instead of waiting for an answer that never comes.
VANTOREL_RESPONSE(RequestNotHandledResp, "RequestNotHandledResp");

} // namespace vantorel
