// Runs the group-chat focus for a test registrar until SIGINT or SIGTERM. Prints the
// conference factory's address once registered.
//
//   tavimo-chat-focus --domain DOMAIN [--address ADDRESS] --proxy-port PORT --control SOCKET --folder FOLDER

#include "ChatFocus.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

namespace {

bool parse(int argc, char** argv, chatfocus::FocusSettings& settings) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--domain") {
            settings.domain = argv[i + 1];
        } else if (name == "--address") {
            settings.address = argv[i + 1];
        } else if (name == "--proxy-port") {
            settings.proxyPort = std::stoi(argv[i + 1]);
        } else if (name == "--control") {
            settings.controlSocket = argv[i + 1];
        } else if (name == "--folder") {
            settings.folder = argv[i + 1];
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !settings.domain.empty() && settings.proxyPort > 0 &&
           !settings.controlSocket.empty() && !settings.folder.empty();
}

} // namespace

int main(int argc, char** argv) {
    chatfocus::FocusSettings settings;
    if (!parse(argc, argv, settings)) {
        std::fprintf(stderr,
                     "usage: %s --domain DOMAIN [--address ADDRESS] --proxy-port PORT --control SOCKET --folder FOLDER\n",
                     argv[0]);
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the focus's thread starts, so that it inherits the mask.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        chatfocus::ChatFocus focus(settings);
        std::printf("%s\n", focus.factoryUri().c_str());
        std::fflush(stdout);
        int received = 0;
        sigwait(&signals, &received);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
