/*
 * Builds a LogUploadHandler from a folder and two closures that turn its uploads and call reports
 * into requests for one shared poster.
 */
#include "handlers/provisioning/LogUploadRequests.h"

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/ConnectionEvents.h"

#include <utility>

namespace vantorel {

std::unique_ptr<LogUploadHandler> LogUploadRequests::makeHandler(const std::string& folder,
                                                                 std::shared_ptr<RequestPoster> poster) {
    // Both closures hold the poster by shared_ptr, so it lives at least as long as either of them.
    auto upload = [poster](const std::string& path, LogUploadHandler::UploadDone done) {
        auto request = std::make_shared<UploadItemReq>(
            "attachmentUpload", "",
            UploadItemReq::FormValues{{"File", PostFormValue(PostFormValue::File, path)}});
        request->setCallback([done = std::move(done)](const EventPtr& event) {
            // An event of another type leaves answer null, which counts as a failed upload with an
            // empty report, so done still runs.
            const auto answer = std::dynamic_pointer_cast<UploadItemResp>(event);
            done(answer && answer->getSuccess(), answer ? answer->getReport() : std::string());
        });
        (*poster)(request);
    };
    auto report = [poster](const std::string& callId, const std::string& text) {
        (*poster)(std::make_shared<SendCallReportReq>(callId, text));
    };
    return std::make_unique<LogUploadHandler>(folder, std::move(upload), std::move(report));
}

} // namespace vantorel
