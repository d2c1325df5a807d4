#pragma once

#include <csignal>

namespace sipregistrar {

// A write to a connection that Kamailio closed raises SIGPIPE, which would end the test
// program: blocked on this thread while the object lives, and a pending one taken back.
class SigpipeBlock {
public:
    SigpipeBlock();
    ~SigpipeBlock();
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t pipe_{};
    sigset_t previous_{};
};

} // namespace sipregistrar
