#include "misc/LogUploadHandler.h"

#include "misc/Helper.h"

#include <nlohmann/json.hpp>

namespace vantorel {

std::string LogUploadHandler::makeCallLogReport(const std::string& responseBody) {
    if (responseBody.empty()) {
        return "";
    }
    const std::string fileName = Helper::getHtmlElementText("file-name", responseBody);
    const std::string fileId = Helper::regexFirstGroup("load/([a-f0-9]+)", responseBody);
    if (fileName.empty() || fileId.empty()) {
        return "";
    }
    // The recording is named after its call, so the stored file's name is the call id. The
    // name is the server's text: bytes that are no UTF-8 are replaced rather than thrown at.
    return nlohmann::json{{"Call id", fileName}, {"Log file", fileId}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace vantorel
