#pragma once

#include <string>

namespace sipregistrar {

// Whether a socket of this machine is bound to the IPv4 address and port, from the kernel's
// table: a TCP socket that listens, or a UDP socket. A test connection or datagram would
// leave the server busy with it.
bool isListeningOnTcp(const std::string& address, int port);
bool isBoundOnUdp(const std::string& address, int port);

} // namespace sipregistrar
