#pragma once

namespace orgserver {

// Ends the TCP connection on the socket with a reset (RST) at once. The descriptor stays
// open, on /dev/null, so that its owner can still close it; reads then see the end of
// the stream.
void resetConnection(int socket);

} // namespace orgserver
