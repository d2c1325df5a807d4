#include "ConnectionReset.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace orgserver {

void resetConnection(int socket) {
    // Closing a socket with a zero linger time sends RST in place of FIN.
    const linger abort{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing < 0) {
        throw std::runtime_error("/dev/null cannot be opened");
    }
    // dup2 closes the socket (its last descriptor) and puts /dev/null in its place.
    dup2(nothing, socket);
    close(nothing);
}

} // namespace orgserver
