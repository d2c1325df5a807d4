#pragma once

namespace vantorel {

// Every SIP core's media streamer takes a reference on the SRTP library and drops it when the
// core goes; the library starts again from nothing, and runs all its cipher self-tests, each
// time the count comes back from zero: a few milliseconds of CPU per core set-up. One reference
// held for the process keeps the library started, so the later cores only count.
class SrtpProcessReference {
public:
    // Takes the process's reference on the first call; later calls do nothing. A reference
    // that cannot be taken is logged and costs only the time it saved.
    static void hold();
};

} // namespace vantorel
