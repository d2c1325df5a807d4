#pragma once

#include "communication-sdk/CommonHeaderType.h"

namespace vantorel {

// What a request that the core thread handles means for the pace of its turns. Most requests
// hand the SIP stack something to drive (a message to send, a call, a registration): its
// answers and follow-ups come at the stack's pace, so the thread turns at that pace for a spell
// after them. Some only read or write the database or the files and hand the stack nothing:
// a thread sleeping between slow turns, because nothing is under way, goes on sleeping after
// them.
enum class RequestPace { KeepsSlowTurns, StartsQuickTurns };

// The pace of a request of the type: every type not named in the table starts quick turns,
// so that a type added later errs on the side of answering fast.
RequestPace requestPace(CommonHeaderType type);

} // namespace vantorel
