/*
 * Answers uploads, downloads and proxied downloads of files that are kept in memory. An upload
 * with a body is parsed as a form, stored in a map under a random id and answered with XML that
 * holds the download URL; both download routes end in answerStored, which looks the id up. One
 * mutex guards the map and the switches that make uploads fail or wait. One condition variable
 * serves both directions of the waiting: an upload reports that it is held, and the release lets
 * it go on.
 */
#include "AttachmentEndpoints.h"

#include "ReceivedForm.h"

#include <chrono>
#include <ctime>
#include <random>
#include <string_view>

namespace orgserver {

namespace {

constexpr const char* kStoredType = "application/octet-stream";

constexpr int kStatusOk = 200;
constexpr int kStatusNoContent = 204;
constexpr int kStatusBadRequest = 400;
constexpr int kStatusForbidden = 403;
constexpr int kStatusNotFound = 404;
constexpr auto kLinkLifetime = std::chrono::hours(24);
constexpr const char* kFilePart = "File";

// Two 64-bit draws give 32 hexadecimal digits. Each draw is written lowest four bits first, so
// 0x1f would come out as "f1" and 14 zeros. The generator is shared between calls and changes with
// each draw, hence the lock.
std::string freshId() {
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    constexpr const char* kDigits = "0123456789abcdef";
    const std::lock_guard lock(mutex);
    std::string id;
    for (int word = 0; word < 2; ++word) {
        std::uint64_t value = generator();
        for (int digit = 0; digit < 16; ++digit, value >>= 4) {
            id += kDigits[value & 0xf];
        }
    }
    return id;
}

// XML text content and attribute values: the file name and type come from the client.
std::string escaped(const std::string& text) {
    // A single pass over the input, so the ampersands that the replacements add are not escaped
    // again.
    std::string result;
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        case '\'':
            result += "&apos;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

// Zero seconds give "1970-01-01T00:00:00Z". gmtime_r fills the local struct; plain gmtime would
// share one buffer between threads.
std::string utcTime(long long seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// The decoded URL after "?target=". The SIP stack leaves the "=" of the link's own query
// unencoded, so the rest of the request target is the parameter's value.
std::string proxyTarget(const std::string& requestTarget) {
    constexpr std::string_view kParameter = "?target=";
    const std::size_t start = requestTarget.find(kParameter);
    // The false keeps a plus sign as it is instead of turning it into a space. Without the
    // parameter the result is empty, which downloadThroughProxy refuses because it is shorter than
    // a link.
    return start == std::string::npos
               ? std::string()
               : httplib::detail::decode_url(requestTarget.substr(start + kParameter.size()), false);
}

} // namespace

std::shared_ptr<AttachmentEndpoints> AttachmentEndpoints::install(OrgServer& server) {
    auto family = std::make_shared<AttachmentEndpoints>(server);
    server.route("POST", kUploadPath, [family](const httplib::Request& request, httplib::Response& response) {
        family->upload(request, response);
    });
    server.route("GET", kDownloadPath,
                 [family](const httplib::Request& request, httplib::Response& response) {
                     family->download(request, response);
                 });
    server.route("GET", kProxyPath, [family](const httplib::Request& request, httplib::Response& response) {
        family->downloadThroughProxy(request, response);
    });
    return family;
}

std::map<std::string, AttachmentEndpoints::StoredFile> AttachmentEndpoints::files() const {
    const std::lock_guard lock(mutex_);
    std::map<std::string, StoredFile> copies;
    for (const auto& [id, file] : files_) {
        // Copies the bytes too, so the caller's map is independent of the server once the lock is
        // gone.
        copies.emplace(id, *file);
    }
    return copies;
}

void AttachmentEndpoints::failUploadsWith(int status) {
    const std::lock_guard lock(mutex_);
    uploadFailure_ = status;
}

void AttachmentEndpoints::holdUploads() {
    const std::lock_guard lock(mutex_);
    holdingUploads_ = true;
    // The count only grows while uploads are held and is not lowered by the release. Resetting it
    // here makes awaitHeldUpload wait for an upload that arrives after this call.
    heldUploads_ = 0;
}

void AttachmentEndpoints::releaseUploads() {
    {
        const std::lock_guard lock(mutex_);
        holdingUploads_ = false;
    }
    // The same condition variable also wakes awaitHeldUpload, so all waiters are notified and each
    // checks its own predicate.
    uploadsChanged_.notify_all();
}

bool AttachmentEndpoints::awaitHeldUpload(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before the first wait, so an upload that was held before this call
    // counts at once.
    return uploadsChanged_.wait_for(lock, limit, [this] { return heldUploads_ > 0; });
}

std::string AttachmentEndpoints::fileInfo(const StoredFile& file, const std::string& url,
                                          long long validUntil) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<file xmlns=\"urn:gsma:params:xml:ns:rcs:rcs:fthttp\">\n"
           "<file-info type=\"file\">\n"
           "<file-size>" +
           std::to_string(file.data.size()) + "</file-size>\n<file-name>" + escaped(file.name) +
           "</file-name>\n<content-type>" + escaped(file.contentType) + "</content-type>\n<data url=\"" +
           escaped(url) + "\" until=\"" + utcTime(validUntil) + "\"/>\n</file-info>\n</file>\n";
}

void AttachmentEndpoints::upload(const httplib::Request& request, httplib::Response& response) {
    // The first request of an upload only asks whether the server takes files.
    if (request.body.empty()) {
        // Answered before the lock is taken, so neither holdUploads nor failUploadsWith affects
        // this first request.
        response.status = kStatusNoContent;
        return;
    }
    // Held to the end of the method except during the wait below, which gives the mutex up so that
    // releaseUploads and other requests can get in.
    std::unique_lock lock(mutex_);
    if (holdingUploads_) {
        ++heldUploads_;
        uploadsChanged_.notify_all();
        // Bounded, so that a test that fails still ends.
        uploadsChanged_.wait_for(lock, std::chrono::minutes(1), [this] { return !holdingUploads_; });
    }
    // Read after the wait, so a status set while this upload was held still applies to it.
    if (uploadFailure_ != 0) {
        response.status = uploadFailure_;
        return;
    }
    const std::optional<ReceivedForm> form =
        ReceivedForm::parse(request.get_header_value("Content-Type"), request.body);
    // A body that does not parse and a form without the part both leave a null pointer, and both
    // get 400 before anything is stored.
    const ReceivedForm::Part* part = form ? form->part(kFilePart) : nullptr;
    if (part == nullptr) {
        response.status = kStatusBadRequest;
        return;
    }
    const std::string id = freshId();
    const StoredFile& file = *(files_[id] = std::make_shared<const StoredFile>(
                                   StoredFile{part->fileName, part->contentType, part->data}));
    // The system clock, because the XML needs calendar time counted from the epoch, which a steady
    // clock does not give.
    const auto until = std::chrono::system_clock::now() + kLinkLifetime;
    response.status = kStatusOk;
    response.set_content(
        fileInfo(file, server_.url(kDownloadPath) + "?id=" + id,
                 std::chrono::duration_cast<std::chrono::seconds>(until.time_since_epoch()).count()),
        kFileInfoType);
}

void AttachmentEndpoints::download(const httplib::Request& request, httplib::Response& response) {
    // A missing "id" reads as an empty string. freshId never makes an empty id, so the answer is
    // 404.
    answerStored(request.get_param_value("id"), response);
}

void AttachmentEndpoints::downloadThroughProxy(const httplib::Request& request, httplib::Response& response) {
    // The target comes from a peer's message: only this server's own download links are served.
    const std::string ownLink = server_.url(kDownloadPath) + "?id=";
    const std::string target = proxyTarget(request.target);
    // The whole prefix must match and at least one character must follow it, so a link with
    // nothing after "?id=" gets 403, not 404. The rest is used as the id unsplit: "?id=ab&x=1"
    // looks up "ab&x=1".
    if (target.size() <= ownLink.size() || target.compare(0, ownLink.size(), ownLink) != 0) {
        response.status = kStatusForbidden;
        return;
    }
    answerStored(target.substr(ownLink.size()), response);
}

void AttachmentEndpoints::answerStored(const std::string& id, httplib::Response& response) {
    // The lock covers only the lookup. This shared pointer keeps the bytes alive afterwards, so a
    // slow download does not block uploads.
    std::shared_ptr<const StoredFile> file;
    {
        const std::lock_guard lock(mutex_);
        const auto found = files_.find(id);
        if (found != files_.end()) {
            file = found->second;
        }
    }
    if (!file) {
        response.status = kStatusNotFound;
        return;
    }
    response.status = kStatusOk;
    // httplib never completes the answer of a content provider of length 0.
    if (file->data.empty()) {
        response.set_content("", kStoredType);
        return;
    }
    // The answer reads the stored bytes where they are: copying a large file into each answer
    // would delay its first byte by as long as the copy takes.
    response.set_content_provider(file->data.size(), kStoredType,
                                  [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      // Runs after answerStored has returned, possibly several
                                      // times with a growing offset, so the lambda owns a copy of
                                      // the shared pointer. A false result from the sink ends the
                                      // transfer.
                                      return sink.write(file->data.data() + offset, length);
                                  });
}

} // namespace orgserver
