/*
 * Builds HTTP requests for named functionalities or for a given URL and puts the user id, password
 * and device key on them. createRequest takes the current loader, lets makeRequest choose the URLs
 * and the method, then adds the headers. The mutex guards the loader and the host label and is
 * held only to copy or replace them, so table queries run without it. The credentials pointer is
 * set at construction and not changed later, so it is read without the lock.
 */
#include "http/WebRequestProvider.h"

#include "crypto/KeysAndCertificatesHandler.h"
#include "http/HttpMethod.h"
#include "misc/Helper.h"
#include "misc/log.h"

#include <utility>

namespace vantorel {

namespace {

constexpr const char* kCallReportStatus = "callReportStatus";
constexpr const char* kCallReportStatusPath = "/vrmq/call/report-status";
constexpr const char* kCertificateVerification = "certificateVerification";
constexpr const char* kVersionHeader = "version";
constexpr const char* kCertificateVerificationVersion = "1-1";

// The user part of a user id (before the first "@"); "" when nothing is stored.
std::string userPart(const std::string& userId) {
    // For "100@a" the first part is "100", and that alone goes into the "userid" header.
    const std::vector<std::string> parts = Helper::split(userId, '@', false);
    return parts.empty() ? std::string() : parts.front();
}

} // namespace

// Until setEndpointLoader is called, createRequest returns null and getUrl returns "";
// createRequestForUrl works at once.
WebRequestProvider::WebRequestProvider(std::shared_ptr<KeysAndCertificatesHandler> credentials)
    : WebRequestProvider(nullptr, std::move(credentials)) {}

WebRequestProvider::WebRequestProvider(std::shared_ptr<ServerEndpointLoader> loader,
                                       std::shared_ptr<KeysAndCertificatesHandler> credentials)
    : loader_(std::move(loader)), credentials_(std::move(credentials)) {}

WebRequestProvider::~WebRequestProvider() {
    VLOG(1, "~WebRequestProvider");
}

void WebRequestProvider::setEndpointLoader(std::shared_ptr<ServerEndpointLoader> loader) {
    std::lock_guard lock(mutex_);
    loader_ = std::move(loader);
}

void WebRequestProvider::setPrimaryHostLabel(const std::string& label) {
    std::lock_guard lock(mutex_);
    primaryHostLabel_ = label;
}

std::shared_ptr<ServerEndpointLoader> WebRequestProvider::getLoader() const {
    std::lock_guard lock(mutex_);
    return loader_;
}

std::shared_ptr<HttpRequest> WebRequestProvider::createRequest(const std::string& functionality) {
    // This reference keeps the loader alive through the queries below, even if setEndpointLoader
    // replaces it.
    const std::shared_ptr<ServerEndpointLoader> loader = getLoader();
    if (!loader) {
        VLOG_WARNING("No endpoint found for %s", functionality.c_str());
        return nullptr;
    }
    std::shared_ptr<HttpRequest> request = makeRequest(*loader, functionality);
    if (!request) {
        return nullptr;
    }
    if (functionality == kCertificateVerification) {
        request->addHeader(kVersionHeader, SecureString(kCertificateVerificationVersion));
    }
    addCredentials(request);
    return request;
}

std::shared_ptr<HttpRequest> WebRequestProvider::makeRequest(ServerEndpointLoader& loader,
                                                             const std::string& functionality) const {
    const std::vector<std::string> urls = loader.getUrls(functionality);
    const int method = loader.getMethod(functionality) == HttpMethodPost ? HttpMethodPost : HttpMethodGet;
    if (!urls.empty()) {
        return std::make_shared<HttpRequest>(urls, method);
    }
    // The warning comes before the check for the fallback, so callReportStatus logs it too
    // although it still gets a request.
    VLOG_WARNING("No endpoint found for %s", functionality.c_str());
    if (functionality != kCallReportStatus) {
        return nullptr;
    }
    std::string label;
    {
        // The label is copied in a block of its own so that the lock is gone before getDomain asks
        // the database.
        std::lock_guard lock(mutex_);
        label = primaryHostLabel_;
    }
    // With the label "vrmq01" and a domain "d" the host is "vrmq01.d"; the method is POST whatever
    // the loader reported.
    return std::make_shared<HttpRequest>(HttpMethodPost, "https://" + label + "." + loader.getDomain() +
                                                             kCallReportStatusPath);
}

std::shared_ptr<HttpRequest> WebRequestProvider::createRequestForUrl(int method, const std::string& url) {
    auto request = std::make_shared<HttpRequest>(method, url);
    addCredentials(request);
    return request;
}

// The request and the credentials must not be null: both are dereferenced without a check.
void WebRequestProvider::addCredentials(const std::shared_ptr<HttpRequest>& request) {
    request->addHeader("userid", SecureString(userPart(credentials_->getUserId())));
    request->addHeader("password", SecureString(credentials_->getPassword()));
    request->addHeader("devicekey", SecureString(credentials_->getDeviceKey()));
}

// A missing loader gives "" without a warning, unlike in createRequest.
std::string WebRequestProvider::getUrl(const std::string& functionality) {
    const std::shared_ptr<ServerEndpointLoader> loader = getLoader();
    return loader ? loader->getUrl(functionality) : std::string();
}

} // namespace vantorel
