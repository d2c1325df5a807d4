#pragma once

namespace vantorel {

// The distribution's SRTP library does its cryptography through NSS, and opens and closes an
// NSS context around each piece of work. NSS loads its token module, which runs its
// self-tests, when the first context opens, and unloads it when the last one closes: every
// SIP core set-up went through that a dozen times, most of a set-up's time. One context kept
// open for the process makes the later ones cheap.
class NssProcessContext {
public:
    // Opens the process's context on the first call; later calls do nothing. A context that
    // cannot open is logged and costs only the time it saved.
    static void keepOpen();
};

} // namespace vantorel
