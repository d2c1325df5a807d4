#pragma once

#include "communication-sdk/Request.h"
#include "misc/LogUploadHandler.h"

#include <functional>
#include <memory>
#include <string>

namespace vantorel {

// Binds the call-log recordings to the SDK thread: an upload becomes an UploadItemReq of
// the endpoint "attachmentUpload" with the file as the form value "File", answered on the
// output thread; a call report becomes a SendCallReportReq.
class LogUploadRequests {
public:
    // Delivers a request to the SDK thread.
    using RequestPoster = std::function<void(const RequestPtr&)>;

    static std::unique_ptr<LogUploadHandler> makeHandler(const std::string& folder,
                                                         std::shared_ptr<RequestPoster> poster);
};

} // namespace vantorel
