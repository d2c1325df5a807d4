#pragma once

#include "ChildProcess.h"

#include <optional>
#include <string>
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
// required. Stopped by its process id when the object goes.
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
        // certificate names too; the caller makes the name resolve to address().
        bool namedDomain = false;
    };

    // Throws std::runtime_error when no address is free or Kamailio does not come up.
    explicit SipRegistrar(const std::vector<SipUser>& users);
    SipRegistrar(const std::vector<SipUser>& users, Options options);
    ~SipRegistrar();
    SipRegistrar(const SipRegistrar&) = delete;
    SipRegistrar& operator=(const SipRegistrar&) = delete;

    // The SIP domain of the users: the loopback address, or its name with namedDomain.
    const std::string& domain() const { return domain_; }
    // The loopback address Kamailio listens on.
    const std::string& address() const { return address_; }
    // "sip:" user "@" domain
    std::string sipId(const std::string& user) const;
    // What Kamailio wrote so far.
    std::string output() const;
    bool hasChatFocus() const { return options_.chatFocus; }
    // The path of Kamailio's binrpc control socket (with a chat focus only), for kamcmd.
    std::string controlSocket() const;

private:
    // False when Kamailio could not take the address.
    bool start(const std::vector<SipUser>& users);
    void writeConfig() const;
    void writeSubscribers(const std::vector<SipUser>& users) const;
    bool waitUntilListening();
    // False when Kamailio does not take TLS sessions on every worker and stay up.
    bool survivesFirstTlsSessions();
    void stop();

    Options options_;
    std::string folder_;
    std::string address_;
    std::string domain_;
    int lockDescriptor_ = -1;
    std::optional<ChildProcess> kamailio_;
};

} // namespace sipregistrar
