#pragma once

#include "ChildProcess.h"
#include "DomainNameServer.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <openssl/ssl.h>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace sipregistrar {

// One account of the registrar: its user name, which is also the common name of its client
// certificate, and its digest password.
struct SipUser {
    std::string name;
    std::string password;
};

// Kamailio as the SIP registrar and proxy of one test: started on a loopback address of
// its own (127.0.0.10 to 127.0.0.41, so that test processes running side by side do not
// meet) with a fresh configuration from kamailio.cfg.in, SIP over TCP on 5060 and over TLS
// on 5061 with the test PKI's registrar certificate, client certificates of the test CA
// required. Watched while the object lives: a Kamailio that ends by itself (its TLS module
// can bring a worker down, and then Kamailio ends) is started again on the same address
// and ports, so that the clients' next registration finds it. Stopped by its process id when
// the object goes.
class SipRegistrar {
public:
    static constexpr int kTcpPort = 5060;
    static constexpr int kTlsPort = 5061;
    // Where the group-chat focus sends its requests (TCP), when the registrar has one.
    static constexpr int kFocusPort = 5062;

    struct Options {
        // Routes the conference factory and the rooms to the group-chat focus that registers
        // as "conference-factory" on kFocusPort, and opens controlSocket() for its lookups.
        bool chatFocus = false;
        // The SIP domain is the name "vrmq.sip" + the address's last number + ".test" (the
        // domain of accounts provisioned for "sip<N>.test"), which the test PKI's registrar
        // certificate names too; the domain's name server (nameServer()) publishes it, and
        // the caller has its SIP stack ask that name server.
        bool namedDomain = false;
        // A loopback address of the range to try before the others (empty: none), so that a
        // registrar started again can take the address of an earlier run.
        std::string preferredAddress;
        // With namedDomain: the user of the domain that holds the conferences of the
        // conference domain (conferenceDomain()), to which every request for that domain goes;
        // empty: the registrar has no conference domain.
        std::string conferenceServer;
    };

    // Throws std::runtime_error when no address is free or Kamailio does not come up.
    explicit SipRegistrar(const std::vector<SipUser>& users);
    SipRegistrar(const std::vector<SipUser>& users, Options options);
    ~SipRegistrar();
    SipRegistrar(const SipRegistrar&) = delete;
    SipRegistrar& operator=(const SipRegistrar&) = delete;

    // A TLS client context with a client certificate of the test CA, as the TLS port asks
    // for; throws std::runtime_error when the certificate does not load.
    using TlsClientContext = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;
    static TlsClientContext clientTlsContext();

    // The file whose lock holds the loopback address for one registrar of this machine. It is
    // in the machine's temporary folder, not TMPDIR: copies of the test suite run side by side
    // with temporary folders of their own, and the addresses are the machine's.
    static std::string addressLockPath(const std::string& address);

    // The SIP domain of the users: the loopback address, or its name with namedDomain.
    const std::string& domain() const { return domain_; }
    // The loopback address Kamailio listens on.
    const std::string& address() const { return address_; }
    // With namedDomain and a conference server: "conference." followed by the organisation's
    // domain, the domain's name without its host "vrmq."; otherwise empty.
    std::string conferenceDomain() const;
    // "sip:" user "@" domain
    std::string sipId(const std::string& user) const;
    // With namedDomain, the domain's name server as the SIP stack takes one
    // ("[127.0.0.N]:5053", DomainNameServer); otherwise empty.
    std::string nameServer() const;
    // What Kamailio wrote so far.
    std::string output() const;
    bool hasChatFocus() const { return options_.chatFocus; }
    // The path of Kamailio's binrpc control socket (with a chat focus only), for kamcmd.
    std::string controlSocket() const;

    // ---- Watching Kamailio during a test ----
    // A line for the [sip] section of a client's configuration (liblinphone): after its
    // connection to the registrar broke (a restarted Kamailio), the client registers again
    // within seconds rather than after the library's default of a minute, which is the
    // tests' whole patience.
    static constexpr const char* kClientRetryConfig = "refresher_retry_after=2000\n";
    // Kamailio's process id (the leader of its process group); -1 while none runs.
    pid_t kamailioPid() const;
    // How often Kamailio was started again after it ended by itself.
    int restarts() const { return restarts_; }

private:
    void watch();
    // Under the lock: a new Kamailio on the same address once the old one's sockets are gone;
    // false when none came up after several tries.
    bool restart();
    bool waitUntilPortsAreFree() const;
    // Whether something listens on one of the registrar's ports of the address.
    bool isTaken() const;
    void stopWatching();
    // Adds a line to Kamailio's log and writes it on standard error.
    void report(const std::string& line) const;

    std::vector<SipUser> users_;
    mutable std::mutex kamailioMutex_;
    std::condition_variable watchWake_;
    bool watchStop_ = false;
    std::atomic<int> restarts_ = 0;
    pid_t kamailioGroup_ = -1;
    std::thread watcher_;

    // With namedDomain: false when the domain's name server could not take the address.
    bool startNameServer();
    // False when Kamailio could not take the address.
    bool start(const std::vector<SipUser>& users);
    void writeConfig() const;
    void writeSubscribers(const std::vector<SipUser>& users) const;
    bool waitUntilListening();
    // False when Kamailio does not take TLS sessions and stay up.
    bool survivesFirstTlsSessions();
    void stop();

    Options options_;
    std::string folder_;
    std::string address_;
    std::string domain_;
    int lockDescriptor_ = -1;
    std::optional<ChildProcess> kamailio_;
    std::optional<DomainNameServer> nameServer_;
};

} // namespace sipregistrar
