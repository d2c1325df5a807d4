#pragma once

#include <vector>

namespace vantorel {

// The sockets that the SIP stack opens, by the thread that opened them. The SIP library
// offers no way to learn its sockets or to be woken by their data, but it opens them through
// the replaceable socket functions of its toolbox: installed once for the process, this
// registry notes every socket made through them. The stack opens a core's sockets while its
// thread starts or iterates the core, so the sockets that one thread opened are those its
// next turn reads. The library closes some sockets without the toolbox, so a noted socket is
// checked to be the same socket still (its inode) whenever it is asked for.
class SipSocketRegistry {
public:
    // Installs the registry's socket functions on the first call; later calls do nothing.
    static void install();
    // The open sockets that the calling thread made since the installation.
    static std::vector<int> socketsOfThisThread();
};

} // namespace vantorel
