/*
 * Tells whether an address and port are in use by scanning the kernel's text tables under
 * /proc/net for a line with that local end and state.
 */
#include "SocketTable.h"

#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <sstream>

namespace sipregistrar {

namespace {

// The table's states: TCP_LISTEN for a listening TCP socket, TCP_CLOSE for a UDP socket
// that is bound but not connected.
constexpr const char* kTcpListen = "0A";
constexpr const char* kUdpUnconnected = "07";

bool hasSocket(const char* table, const char* wantedState, const std::string& address, int port) {
    in_addr binary{};
    inet_pton(AF_INET, address.c_str(), &binary);
    char local[32];
    std::snprintf(local, sizeof local, "%08X:%04X", binary.s_addr, static_cast<unsigned>(port));
    std::ifstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, localAddress, remoteAddress, state;
        fields >> slot >> localAddress >> remoteAddress >> state;
        // Connections accepted by a listener share its local end, so the state tells them apart.
        if (localAddress == local && state == wantedState) {
            return true;
        }
    }
    return false;
}

} // namespace

bool isListeningOnTcp(const std::string& address, int port) {
    return hasSocket("/proc/net/tcp", kTcpListen, address, port);
}

bool isBoundOnUdp(const std::string& address, int port) {
    return hasSocket("/proc/net/udp", kUdpUnconnected, address, port);
}

} // namespace sipregistrar
