// The reference of the desktop program's start and memory: the SDK engine alone over the
// program's data folder, built as the program builds it (its SIP transport, its key store and
// its encryption). Once the main database is open it asks for the room list as the program's
// room list does and prints "rooms <count>"; then it runs until it is ended (SIGTERM or
// SIGINT).
//
//   tavimo-engine-alone STORAGE TEMP CA

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/CoreType.h"
#include "communication-sdk/Messenger.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>

namespace {

class EngineAlone : public vantorel::Messenger {
public:
    EngineAlone(const char* storage, const char* temp, const char* ca)
        : Messenger(vantorel::CoreTypeLegacy, storage, temp, "", "", ca, "", nullptr, nullptr, "", nullptr) {}

    void notify() override {
        if (std::dynamic_pointer_cast<vantorel::DbOpenEvent>(getEvent())) {
            std::lock_guard lock(mutex_);
            open_ = true;
            opened_.notify_all();
        }
    }
    // Whether the main database opened within the time.
    bool waitUntilOpen(std::chrono::seconds time) {
        std::unique_lock lock(mutex_);
        return opened_.wait_for(lock, time, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s STORAGE TEMP CA\n", argv[0]);
        return 2;
    }
    // Blocked before the engine's threads start, so that only the wait below takes them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    try {
        EngineAlone engine(argv[1], argv[2], argv[3]);
        engine.setSecureStorageEncryption(true);
        engine.start();
        if (!engine.waitUntilOpen(std::chrono::seconds(60))) {
            std::fprintf(stderr, "the main database did not open within a minute\n");
            engine.stop();
            return 1;
        }
        engine.getRoomList(true, [](const vantorel::EventPtr& event) {
            const auto list = std::dynamic_pointer_cast<vantorel::GetRoomListResp>(event);
            std::printf("rooms %zu\n", list ? list->getRooms().size() : 0);
            std::fflush(stdout);
        });
        int signal = 0;
        sigwait(&ending, &signal);
        engine.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the engine failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
