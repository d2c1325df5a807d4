/*
 * Blocks SIGPIPE for the constructing thread and later restores its earlier mask, so destruction
 * belongs on that same thread.
 */
#include "SigpipeBlock.h"

#include <ctime>
#include <pthread.h>

namespace sipregistrar {

SigpipeBlock::SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
}

SigpipeBlock::~SigpipeBlock() {
    const timespec none{};
    // Drained before the mask is restored, as unblocking would deliver a pending signal; the zero
    // time-out keeps this from waiting.
    while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace sipregistrar
