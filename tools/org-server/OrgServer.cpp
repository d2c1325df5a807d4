#include "OrgServer.h"

#include "ConnectionReset.h"

#include <chrono>
#include <openssl/ssl.h>
#include <stdexcept>

namespace orgserver {

namespace {

constexpr int kStatusNotFound = 404;
constexpr const char* kContentType = "Content-Type";
// Where a multipart content type waits while the body is read (see install).
constexpr const char* kHiddenContentType = "X-Org-Server-Hidden-Content-Type";

void moveHeader(httplib::Headers& headers, const std::string& from, const std::string& to) {
    const auto found = headers.find(from);
    if (found == headers.end()) {
        return;
    }
    std::string value = found->second;
    headers.erase(found);
    headers.emplace(to, std::move(value));
}

// httplib files the connection's addresses among the headers.
bool isAddedByHttplib(const std::string& name) {
    return name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" || name == "REMOTE_PORT";
}

LoggedRequest logged(const httplib::Request& request) {
    LoggedRequest entry;
    entry.method = request.method;
    const std::size_t query = request.target.find('?');
    entry.path = request.target.substr(0, query);
    entry.query = query == std::string::npos ? "" : request.target.substr(query + 1);
    for (const auto& header : request.headers) {
        if (!isAddedByHttplib(header.first)) {
            entry.headers.push_back(header);
        }
    }
    entry.body = request.body;
    return entry;
}

} // namespace

OrgServer::OrgServer(const std::string& host, const TlsFiles& tls) : host_(host), tls_(true) {
    server_ = std::make_unique<httplib::SSLServer>(
        [this, tls](SSL_CTX& context) { return setUpTls(context, tls); });
    install();
}

OrgServer::OrgServer(const std::string& host)
    : host_(host), tls_(false), server_(std::make_unique<httplib::Server>()) {
    install();
}

OrgServer::~OrgServer() {
    stop();
}

void OrgServer::install() {
    if (!server_->is_valid()) {
        throw std::runtime_error("The organisation server's TLS files cannot be used");
    }
    // Without it, small answers wait for the client's delayed acknowledgement.
    server_->set_tcp_nodelay(true);
    // httplib splits a multipart body into its parts and keeps no raw bytes, but the log
    // must show the bytes as they came: the content type is hidden until the body is read.
    // The request object httplib hands over is its own mutable one.
    server_->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        auto& mutableRequest = const_cast<httplib::Request&>(request);
        if (request.get_header_value(kContentType).rfind("multipart/", 0) == 0) {
            moveHeader(mutableRequest.headers, kContentType, kHiddenContentType);
        }
        // A request with neither a length nor chunks has no body (RFC 9112, 6.3); httplib
        // refuses such a POST (the SIP stack's first file-transfer request is one).
        const bool mayHaveBody =
            request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
        if (mayHaveBody && !request.has_header("Content-Length") &&
            !request.has_header("Transfer-Encoding")) {
            mutableRequest.headers.emplace("Content-Length", "0");
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const auto dispatcher = [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    };
    const std::string any = ".*";
    server_->Get(any, dispatcher);
    server_->Post(any, dispatcher);
    server_->Put(any, dispatcher);
    server_->Delete(any, dispatcher);
    server_->Patch(any, dispatcher);
    server_->Options(any, dispatcher);
}

bool OrgServer::setUpTls(SSL_CTX& context, const TlsFiles& tls) {
    if (SSL_CTX_use_certificate_chain_file(&context, tls.certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(&context, tls.key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(&context) != 1) {
        return false;
    }
    if (!tls.clientCa.empty()) {
        X509_STORE* store = SSL_CTX_get_cert_store(&context);
        if (X509_STORE_load_file(store, tls.clientCa.c_str()) != 1) {
            return false;
        }
        if (!tls.crl.empty()) {
            if (X509_STORE_load_file(store, tls.crl.c_str()) != 1) {
                return false;
            }
            X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK);
        }
        SSL_CTX_set_client_CA_list(&context, SSL_load_client_CA_file(tls.clientCa.c_str()));
        SSL_CTX_set_verify(&context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    if (tls.tls12Only && SSL_CTX_set_max_proto_version(&context, TLS1_2_VERSION) != 1) {
        return false;
    }
    if (tls.legacyOnly) {
        // The old versions exist only at the lowest security level.
        SSL_CTX_set_security_level(&context, 0);
        if (SSL_CTX_set_min_proto_version(&context, TLS1_VERSION) != 1 ||
            SSL_CTX_set_max_proto_version(&context, TLS1_1_VERSION) != 1 ||
            SSL_CTX_set_cipher_list(&context, "DEFAULT:@SECLEVEL=0") != 1) {
            return false;
        }
    }
    SSL_CTX_set_ex_data(&context, exDataIndex(), this);
    SSL_CTX_set_client_hello_cb(&context, &OrgServer::onClientHello, nullptr);
    return true;
}

void OrgServer::start(int port) {
    const int bound =
        port == 0 ? server_->bind_to_any_port(host_) : (server_->bind_to_port(host_, port) ? port : -1);
    if (bound < 0) {
        throw std::runtime_error("The organisation server cannot listen on " + host_);
    }
    port_ = bound;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() does nothing to a server that has not started listening yet.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void OrgServer::stop() {
    if (!thread_.joinable()) {
        return;
    }
    scripted_.release();
    server_->stop();
    thread_.join();
}

std::string OrgServer::url(const std::string& target) const {
    return std::string(tls_ ? "https" : "http") + "://" + host_ + ":" + std::to_string(port_) + target;
}

void OrgServer::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(routesMutex_);
    routes_[{method, path}] = std::move(handler);
}

void OrgServer::dispatch(const httplib::Request& request, httplib::Response& response) {
    moveHeader(const_cast<httplib::Request&>(request).headers, kHiddenContentType, kContentType);
    LoggedRequest entry = logged(request);
    const std::string path = entry.path;
    const std::string method = entry.method;
    requests_.add(std::move(entry));
    if (scripted_.handles(path)) {
        scripted_.answer(path, request, response);
        return;
    }
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(routesMutex_);
        const auto found = routes_.find({method, path});
        if (found != routes_.end()) {
            handler = found->second;
        }
    }
    if (handler) {
        handler(request, response);
    } else {
        response.status = kStatusNotFound;
    }
}

bool OrgServer::takeHandshakeReset() {
    int left = handshakeResets_.load();
    while (left > 0 && !handshakeResets_.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

// Reset once the client's first message is in, so that the client is inside its
// handshake for sure (and not still making the TCP connection) when the reset arrives.
int OrgServer::onClientHello(SSL* ssl, int* alert, void* /*data*/) {
    auto* server = static_cast<OrgServer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), exDataIndex()));
    if (server == nullptr || !server->takeHandshakeReset()) {
        return SSL_CLIENT_HELLO_SUCCESS;
    }
    resetConnection(SSL_get_fd(ssl));
    *alert = SSL_AD_HANDSHAKE_FAILURE;
    return SSL_CLIENT_HELLO_ERROR;
}

int OrgServer::exDataIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

} // namespace orgserver
