#include "transports/linphone/SipSocketRegistry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

#include <bctoolbox/vconnect.h>
#include <sys/stat.h>

namespace vantorel {

namespace {

struct NotedSocket {
    std::thread::id opener;
    ino_t inode;
};

struct Registry {
    std::mutex mutex;
    // By descriptor.
    std::map<int, NotedSocket> sockets;
    bctbx_vsocket_methods_t methods{};
    bctbx_vsocket_api_t api{"vantorel-noted", &methods};
    const bctbx_vsocket_methods_t* standard = nullptr;
};

Registry& registry() {
    // Never destroyed: the SIP library may still open or close sockets while the process ends.
    static auto* const instance = new Registry;
    return *instance;
}

// The inode of the socket that the descriptor names, or 0 when it names none.
ino_t socketInode(int descriptor) {
    struct stat status {};
    return fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode) ? status.st_ino : 0;
}

bctbx_socket_t notedSocket(int family, int type, int protocol) {
    Registry& noted = registry();
    const bctbx_socket_t descriptor = noted.standard->pFuncSocket(family, type, protocol);
    if (const ino_t inode = descriptor >= 0 ? socketInode(descriptor) : 0; inode != 0) {
        std::lock_guard lock(noted.mutex);
        noted.sockets[descriptor] = {std::this_thread::get_id(), inode};
    }
    return descriptor;
}

int closeNotedSocket(bctbx_socket_t descriptor) {
    Registry& noted = registry();
    {
        std::lock_guard lock(noted.mutex);
        noted.sockets.erase(descriptor);
    }
    return noted.standard->pFuncClose(descriptor);
}

} // namespace

void SipSocketRegistry::install() {
    static std::once_flag prepared;
    Registry& noted = registry();
    std::call_once(prepared, [&noted] {
        noted.standard = bctbx_vsocket_api_get_standard()->pSocketMethods;
        noted.methods = *noted.standard;
        noted.methods.pFuncSocket = &notedSocket;
        noted.methods.pFuncClose = &closeNotedSocket;
    });
    // Written only after a reset, which happens under the SIP library lock as this call does:
    // threads that open sockets meanwhile only read the default.
    if (bctbx_vsocket_api_get_default() != &noted.api) {
        bctbx_vsocket_api_set_default(&noted.api);
    }
}

std::vector<int> SipSocketRegistry::socketsOfThisThread() {
    Registry& noted = registry();
    const std::thread::id self = std::this_thread::get_id();
    std::vector<int> found;
    std::lock_guard lock(noted.mutex);
    std::erase_if(noted.sockets,
                  [](const auto& entry) { return socketInode(entry.first) != entry.second.inode; });
    for (const auto& [descriptor, socket] : noted.sockets) {
        if (socket.opener == self) {
            found.push_back(descriptor);
        }
    }
    return found;
}

} // namespace vantorel
