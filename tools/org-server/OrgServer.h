#pragma once

#include "RequestLog.h"
#include "ScriptedEndpoints.h"

#include <atomic>
#include <functional>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace orgserver {

// The files of a TLS server.
struct TlsFiles {
    std::string certificate; // PEM: the server's certificate
    std::string key;         // PEM: its private key
    std::string clientCa;    // PEM: roots a client certificate must chain to; "" asks for none
    std::string crl;         // PEM: revocation list for client certificates; "" checks none
    bool tls12Only = false;  // TLS 1.2 at most: the client certificate is judged inside the handshake
    bool legacyOnly = false; // TLS 1.0 and 1.1 only, as an outdated server speaks
};

// The stand-in for the organisation's servers: a real HTTP(S) server on one local
// address, which logs every request and answers from the scripted answers and the
// endpoint families' routes (404 for anything else). Tests run it in-process.
class OrgServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    OrgServer(const std::string& host, const TlsFiles& tls);
    // Plain HTTP, for what must be shown without TLS.
    explicit OrgServer(const std::string& host);
    ~OrgServer();

    OrgServer(const OrgServer&) = delete;
    OrgServer& operator=(const OrgServer&) = delete;

    // Listens on the port (0: a free one) on a thread of its own; throws
    // std::runtime_error when it cannot.
    void start(int port = 0);
    // Ends hanging answers, stops listening and waits for the server's threads.
    void stop();

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    // "https://host:port" (or "http://") followed by the target.
    std::string url(const std::string& target) const;

    RequestLog& requests() { return requests_; }
    ScriptedEndpoints& scripted() { return scripted_; }

    // Endpoint families add their endpoints here: method and exact path.
    void route(const std::string& method, const std::string& path, Handler handler);

    // The next count TLS handshakes end at once with a reset connection.
    void resetHandshakes(int count) { handshakeResets_ = count; }
    int pendingHandshakeResets() const { return handshakeResets_; }

private:
    void install();
    bool setUpTls(SSL_CTX& context, const TlsFiles& tls);
    void dispatch(const httplib::Request& request, httplib::Response& response);
    bool takeHandshakeReset();
    static int onClientHello(SSL* ssl, int* alert, void* data);
    static int exDataIndex();

    std::string host_;
    bool tls_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    RequestLog requests_;
    ScriptedEndpoints scripted_;
    std::mutex routesMutex_;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::atomic<int> handshakeResets_{0};
};

} // namespace orgserver
