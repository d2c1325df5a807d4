#pragma once

#include <vector>

namespace vantorel {

// The sockets that the SIP stack opens, by the thread that opened them. The SIP library
// offers no way to learn its sockets or to be woken by their data, but it opens them through
// the replaceable socket functions of its toolbox: installed as the process's default, this
// registry notes every socket made through them. Making or starting a core puts the
// toolbox's own functions back, so the registry is installed again before every turn of a
// core, where the stack opens the core's connections: the sockets that one thread opened
// are those its next turn reads. The library closes some sockets without the toolbox, so a noted socket is
// checked to be the same socket still (its inode) whenever it is asked for.
class SipSocketRegistry {
public:
    // Makes the registry's socket functions the toolbox's default ones (again).
    static void install();
    // The open sockets that the calling thread made since the installation.
    static std::vector<int> socketsOfThisThread();
};

} // namespace vantorel
