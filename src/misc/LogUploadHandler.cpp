#include "misc/LogUploadHandler.h"

#include "misc/FileUtils.h"
#include "misc/Helper.h"
#include "misc/log.h"

#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

namespace vantorel {

namespace {

// The first run of lower-case hexadecimal digits that directly follows a "load/", as the
// pattern "load/([a-f0-9]+)" finds it. Searched without a regular expression, which the
// answers (whole web pages) would outgrow.
std::string fileIdAfterLoad(std::string_view body) {
    constexpr std::string_view marker = "load/";
    for (std::size_t at = body.find(marker); at != std::string_view::npos; at = body.find(marker, at + 1)) {
        const std::size_t start = at + marker.size();
        const std::size_t end = body.find_first_not_of("0123456789abcdef", start);
        const std::string_view id = body.substr(start, end == std::string_view::npos ? end : end - start);
        if (!id.empty()) {
            return std::string(id);
        }
    }
    return "";
}

} // namespace

LogUploadHandler::LogUploadHandler(std::string folder, Uploader uploader, ReportSender reportSender)
    : mFolder(std::move(folder)), mUploader(std::move(uploader)), mReportSender(std::move(reportSender)) {}

LogUploadHandler::~LogUploadHandler() {
    for (auto& [callId, recorder] : mRecorders) {
        recorder->finish().wait();
    }
}

void LogUploadHandler::startRecording(const std::string& callId) {
    if (mRecorders.find(callId) == mRecorders.end()) {
        mRecorders.emplace(callId, std::make_unique<LogRecorder>(callId, mFolder));
    }
}

void LogUploadHandler::stopRecording(const std::string& callId, bool upload) {
    const auto found = mRecorders.find(callId);
    if (found == mRecorders.end()) {
        return;
    }
    const std::string path = found->second->finish().get();
    mRecorders.erase(found);
    if (upload) {
        uploadLog(path);
    } else {
        FileUtils::deleteFile(path);
    }
}

void LogUploadHandler::uploadLog(const std::string& path) {
    mUploader(path, [reportSender = mReportSender, path](bool success, const std::string& report) {
        if (success) {
            sendCallReport(reportSender, report);
        }
        FileUtils::deleteFile(path);
    });
}

void LogUploadHandler::sendCallReport(const ReportSender& reportSender, const std::string& report) {
    std::string callId;
    std::string compact;
    try {
        const nlohmann::json parsed = nlohmann::json::parse(report);
        compact = parsed.dump();
        callId = parsed.at("Call id").get<std::string>();
    } catch (const nlohmann::json::exception& error) {
        VLOG_ERROR("Failed to parse payload: %s", error.what());
        return;
    }
    reportSender(callId, compact);
}

std::string LogUploadHandler::makeCallLogReport(const std::string& responseBody) {
    if (responseBody.empty()) {
        return "";
    }
    const std::string fileName = Helper::getHtmlElementText("file-name", responseBody);
    const std::string fileId = fileIdAfterLoad(responseBody);
    if (fileName.empty() || fileId.empty()) {
        return "";
    }
    // The recording is named after its call, so the stored file's name is the call id. The
    // name is the server's text: bytes that are no UTF-8 are replaced rather than thrown at.
    return nlohmann::json{{"Call id", fileName}, {"Log file", fileId}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace vantorel
