#pragma once

namespace vantorel {

// Every SIP core starts the XML parser library when it is made and stops it when it goes; the
// library counts its starts, and one that comes back from zero builds all its static tables
// again: a millisecond or two of CPU per core set-up. One start held for the process keeps
// them, so the later cores only count.
class XercesProcessReference {
public:
    // Starts the library for the process on the first call; later calls do nothing. A start
    // that fails is logged and costs only the time it saved.
    static void hold();
};

} // namespace vantorel
