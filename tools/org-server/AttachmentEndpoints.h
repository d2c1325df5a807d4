#pragma once

#include "OrgServer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orgserver {

// The file-transfer server of the chat layer, as the SIP stack's file transfer speaks to
// it. An upload is two POSTs to kUploadPath: the first without a body, answered 204; the
// second a multipart form whose part "File" holds the file, stored under a fresh id and
// answered 200 with the file-info XML that names the download URL (kDownloadPath with
// "?id="). A GET of that URL returns the stored bytes (404 for an unknown id). A form without
// a "File" part is answered 400. Neither asks for credentials.
//
// The download proxy (kProxyPath) is what the SIP stack asks instead of the download URL when
// it is given one: a GET with "?target=" and the percent-encoded download URL that the file
// message named. The stand-in fetches nothing: it answers only for a target that is one of its
// own download URLs, with that stored file (404 for an unknown id), and 403 for any other.
class AttachmentEndpoints {
public:
    static constexpr const char* kUploadPath = "/vrmq/attachment/upload";
    static constexpr const char* kDownloadPath = "/vrmq/attachment/download";
    static constexpr const char* kProxyPath = "/vrmq/attachment/proxy";
    static constexpr const char* kFileInfoType = "application/vnd.gsma.rcs-ft-http+xml";

    struct StoredFile {
        std::string name;        // the form part's file name
        std::string contentType; // the form part's content type
        std::string data;
    };

    // Adds the family's routes to the server; the routes keep the family alive.
    static std::shared_ptr<AttachmentEndpoints> install(OrgServer& server);

    // The server names the download URL (it is asked at each upload, as its port is known only once it
    // listens).
    explicit AttachmentEndpoints(const OrgServer& server) : server_(server) {}

    // The files stored so far, by id.
    std::map<std::string, StoredFile> files() const;
    // While set, the form upload is answered with the status and stores nothing (0: stored again).
    void failUploadsWith(int status);
    // While held, a form upload waits (a minute at most) before it is answered as usual, so
    // that its sender's transfer stays under way.
    void holdUploads();
    void releaseUploads();
    // Waits until a form upload is held; false when none came within the limit.
    bool awaitHeldUpload(std::chrono::seconds limit);

    // The file-info XML of a stored file; the link is valid until the time (seconds since the epoch).
    static std::string fileInfo(const StoredFile& file, const std::string& url, long long validUntil);

private:
    void upload(const httplib::Request& request, httplib::Response& response);
    void download(const httplib::Request& request, httplib::Response& response);
    void downloadThroughProxy(const httplib::Request& request, httplib::Response& response);
    void answerStored(const std::string& id, httplib::Response& response);

    const OrgServer& server_;
    mutable std::mutex mutex_;
    // A stored file never changes: downloads send its bytes from here, without a copy each.
    std::map<std::string, std::shared_ptr<const StoredFile>> files_;
    int uploadFailure_ = 0;
    std::condition_variable uploadsChanged_;
    bool holdingUploads_ = false;
    int heldUploads_ = 0;
};

} // namespace orgserver
