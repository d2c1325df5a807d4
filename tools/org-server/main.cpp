// Serves the stand-in organisation server on one local address until SIGINT or SIGTERM,
// with mutual TLS from a test PKI (made in the folder when missing). The key service and the
// account data serve the one device whose credentials are given (the tests' device unless
// told otherwise); the key service keeps what that device uploads, the account data answer 404.
//
//   tavimo-org-server [--host 127.0.0.1] [--port 0] [--pki FOLDER]
//                     [--userid alice] [--password secret] [--devicekey device-1]

#include "DataEndpoints.h"
#include "KeyEndpoints.h"
#include "OrgServer.h"
#include "TestPki.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string pki;
    orgserver::DeviceCredentials device{"alice", "secret", "device-1"};
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--host") {
            options.host = argv[i + 1];
        } else if (name == "--port") {
            options.port = std::stoi(argv[i + 1]);
        } else if (name == "--pki") {
            options.pki = argv[i + 1];
        } else if (name == "--userid") {
            options.device.userId = argv[i + 1];
        } else if (name == "--password") {
            options.device.password = argv[i + 1];
        } else if (name == "--devicekey") {
            options.device.deviceKey = argv[i + 1];
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

orgserver::TlsFiles filesIn(const std::string& folder) {
    if (!std::filesystem::exists(folder + "/server.pem")) {
        orgserver::TestPki::make(folder);
    }
    const auto file = [&folder](const char* name) { return folder + "/" + name; };
    return {file("server.pem"), file("server.key"), file("ca.pem"), file("crl.pem")};
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--host ADDRESS] [--port PORT] [--pki FOLDER] [--userid USER] "
                     "[--password PASSWORD] [--devicekey KEY]\n",
                     argv[0]);
        return 2;
    }
    const orgserver::TlsFiles tls =
        options.pki.empty() ? orgserver::TestPki::instance().mutualTls() : filesIn(options.pki);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server's threads start, so that they inherit the mask.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    orgserver::OrgServer server(options.host, tls);
    orgserver::KeyEndpoints::install(server, options.device);
    orgserver::DataEndpoints::install(server, options.device);
    server.start(options.port);
    std::printf("%s\n", server.url("/").c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
