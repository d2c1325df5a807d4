#include "SipRegistrar.h"

#include "SigpipeBlock.h"
#include "SocketTable.h"
#include "TestPki.h"
#include "TlsSession.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace sipregistrar {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFirstHost = 10;
constexpr int kLastHost = 41;
constexpr auto kStartTimeout = 10s;
// Kamailio's TCP workers (tcp_children), which do all of its TLS work. One: with Debian's
// OpenSSL 3, Kamailio's TLS module lets its processes share memory that OpenSSL keeps for one
// thread, and two workers in TLS handshakes at the same time corrupt it ("freeing already freed
// pointer"; the worker ends by a signal and Kamailio with it). Under many handshakes at once,
// two workers brought Kamailio down on every run, one worker on none.
constexpr int kTcpWorkers = 1;
// Some of Kamailio's workers linger after SIGTERM when started from a test process; the
// group is killed after this.
constexpr auto kStopTimeout = 500ms;

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string replaceFields(std::string text, const std::map<std::string, std::string>& fields) {
    for (const auto& [name, value] : fields) {
        const std::string field = "@" + name + "@";
        for (size_t at = text.find(field); at != std::string::npos;
             at = text.find(field, at + value.size())) {
            text.replace(at, field.size(), value);
        }
    }
    return text;
}

// An exclusive lock on the address among the processes of this machine; -1 when taken.
int lockAddress(const std::string& address) {
    const std::string path = SipRegistrar::addressLockPath(address);
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        return descriptor;
    }
    if (descriptor >= 0) {
        close(descriptor);
    }
    return -1;
}

} // namespace

std::string SipRegistrar::addressLockPath(const std::string& address) {
    return "/tmp/tavimo-sip-registrar-" + address + ".lock";
}

SipRegistrar::SipRegistrar(const std::vector<SipUser>& users) : SipRegistrar(users, Options{}) {}

SipRegistrar::SipRegistrar(const std::vector<SipUser>& users, Options options) : options_(options) {
    std::string pattern = (fs::temp_directory_path() / "tavimo-sip-registrar-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("Cannot create the registrar's folder");
    }
    folder_ = pattern;
    fs::create_directories(folder_ + "/db");
    fs::create_directories(folder_ + "/run");
    std::vector<int> hosts;
    for (int host = kFirstHost; host <= kLastHost; ++host) {
        const bool preferred = options_.preferredAddress == "127.0.0." + std::to_string(host);
        hosts.insert(preferred ? hosts.begin() : hosts.end(), host);
    }
    for (const int host : hosts) {
        address_ = "127.0.0." + std::to_string(host);
        domain_ = options_.namedDomain ? "vrmq.sip" + std::to_string(host) + ".test" : address_;
        lockDescriptor_ = lockAddress(address_);
        if (lockDescriptor_ < 0) {
            continue;
        }
        if (startNameServer() && start(users)) {
            users_ = users;
            watcher_ = std::thread([this] { watch(); });
            return;
        }
        nameServer_.reset();
        close(lockDescriptor_);
        lockDescriptor_ = -1;
    }
    const std::string log = output() + readAll(folder_ + "/dnsmasq.log");
    fs::remove_all(folder_);
    throw std::runtime_error("Kamailio or the domain's name server did not start on any test address:\n" + log);
}

SipRegistrar::~SipRegistrar() {
    stopWatching();
    stop();
    if (lockDescriptor_ >= 0) {
        close(lockDescriptor_);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string SipRegistrar::sipId(const std::string& user) const {
    return "sip:" + user + "@" + domain_;
}

std::string SipRegistrar::conferenceDomain() const {
    constexpr std::string_view kHost = "vrmq.";
    if (!options_.namedDomain || options_.conferenceServer.empty()) {
        return "";
    }
    return "conference." + domain_.substr(kHost.size());
}

std::string SipRegistrar::nameServer() const {
    return nameServer_ ? nameServer_->location() : "";
}

std::string SipRegistrar::output() const {
    return readAll(folder_ + "/kamailio.log");
}

std::string SipRegistrar::controlSocket() const {
    return folder_ + "/run/kamailio.ctl";
}

bool SipRegistrar::start(const std::vector<SipUser>& users) {
    // Something outside the tests may hold the address already.
    if (isTaken()) {
        return false;
    }
    writeConfig();
    writeSubscribers(users);
    const std::string config = folder_ + "/kamailio.cfg";
    const std::string run = folder_ + "/run";
    // A group of its own, so that its workers are stopped with it.
    kamailio_.emplace(ChildProcess::Options{
        .arguments = {TAVIMO_KAMAILIO, "-f", config, "-DD", "-E", "-Y", run, "-m", "64", "-M", "8", "--atexit=no"},
        .logPath = folder_ + "/kamailio.log",
        .ownGroup = true,
        .stopTimeout = kStopTimeout});
    kamailioGroup_ = kamailio_->pid();
    if (waitUntilListening() && survivesFirstTlsSessions()) {
        return true;
    }
    stop();
    return false;
}

bool SipRegistrar::startNameServer() {
    if (!options_.namedDomain) {
        return true;
    }
    nameServer_.emplace(address_, domain_, folder_ + "/dnsmasq.log");
    return nameServer_->isRunning();
}

bool SipRegistrar::isTaken() const {
    return isListeningOnTcp(address_, kTlsPort) || isListeningOnTcp(address_, kTcpPort) ||
           (options_.chatFocus && isListeningOnTcp(address_, kFocusPort));
}

void SipRegistrar::writeConfig() const {
    const orgserver::TestPki& pki = orgserver::TestPki::instance();
    const std::string conferences = conferenceDomain();
    const std::string withConferences = conferences.empty() ? "" : "#!define WITH_CONFERENCES";
    const std::string text =
        replaceFields(readAll(TAVIMO_KAMAILIO_CONFIG), {{"ADDRESS", address_}, {"DOMAIN", domain_},
                                                        {"TCP_PORT", std::to_string(kTcpPort)},
                                                        {"TLS_PORT", std::to_string(kTlsPort)},
                                                        {"TCP_WORKERS", std::to_string(kTcpWorkers)},
                                                        {"FOCUS_PORT", std::to_string(kFocusPort)},
                                                        {"CONTROL_SOCKET", controlSocket()},
                                                        {"CHAT_FOCUS", options_.chatFocus ? "#!define WITH_CHAT_FOCUS" : ""},
                                                        {"CONFERENCES", withConferences},
                                                        {"CONFERENCE_DOMAIN", conferences},
                                                        {"CONFERENCE_SERVER", options_.conferenceServer},
                                                        {"MODULES", TAVIMO_KAMAILIO_MODULES},
                                                        {"SERVER_CERTIFICATE", pki.file("sip-server.pem")},
                                                        {"SERVER_KEY", pki.file("sip-server.key")},
                                                        {"CA", pki.file("ca.pem")},
                                                        {"DB_DIR", folder_ + "/db"}});
    std::ofstream(folder_ + "/kamailio.cfg") << text;
}

void SipRegistrar::writeSubscribers(const std::vector<SipUser>& users) const {
    // Only the columns the configuration uses: db_text refuses empty columns that are not
    // declared as nullable.
    std::ofstream table(folder_ + "/db/subscriber");
    table << "username(string) domain(string) password(string)\n";
    for (const SipUser& user : users) {
        table << user.name << ':' << domain_ << ':' << user.password << '\n';
    }
}

bool SipRegistrar::waitUntilListening() {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (kamailio_->hasExited()) {
            return false;
        }
        if (isListeningOnTcp(address_, kTlsPort) && isListeningOnTcp(address_, kTcpPort) &&
            (!options_.chatFocus || isListeningOnTcp(address_, kFocusPort))) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

SipRegistrar::TlsClientContext SipRegistrar::clientTlsContext() {
    const orgserver::TestPki& pki = orgserver::TestPki::instance();
    TlsClientContext context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!context || SSL_CTX_use_certificate_file(context.get(), pki.file("client.pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context.get(), pki.file("client.key").c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("Cannot load the test client certificate");
    }
    return context;
}

// Kamailio listens before its workers run, and a worker that its TLS module brings down ends
// Kamailio (see kTcpWorkers), after which every client's connection is refused. The start
// counts only when sessions held open side by side and one more after them succeed while
// Kamailio still runs.
bool SipRegistrar::survivesFirstTlsSessions() {
    const TlsClientContext context = clientTlsContext();
    const SigpipeBlock quiet;
    {
        std::vector<std::unique_ptr<TlsSession>> held;
        for (int session = 0; session < kTcpWorkers * 2; ++session) {
            held.push_back(std::make_unique<TlsSession>(context.get(), address_, kTlsPort));
            if (!held.back()->established()) {
                return false;
            }
        }
    }
    return TlsSession(context.get(), address_, kTlsPort).established() && !kamailio_->hasExited();
}

void SipRegistrar::stop() {
    kamailio_.reset();
}

} // namespace sipregistrar
