#pragma once

#include "misc/LogRecorder.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vantorel {

// Records the SDK's log during calls, one gzip file per call in a folder, and uploads the
// finished files when the call handler asks for it; the server's answer to an upload
// becomes a call report that names the stored file. The upload and the report leave
// through the two functions it is given, which the call handler binds to requests of the
// SDK thread.
class LogUploadHandler {
public:
    // success: the upload was stored; report: the call report made from the answer.
    using UploadDone = std::function<void(bool success, const std::string& report)>;
    // Uploads the file and calls done once, on any thread, when the answer has come.
    using Uploader = std::function<void(const std::string& path, UploadDone done)>;
    // Delivers the report of the call to the server.
    using ReportSender = std::function<void(const std::string& callId, const std::string& report)>;

    LogUploadHandler(std::string folder, Uploader uploader, ReportSender reportSender);
    // Finishes every recording; their files stay in the folder.
    ~LogUploadHandler();
    LogUploadHandler(const LogUploadHandler&) = delete;
    LogUploadHandler& operator=(const LogUploadHandler&) = delete;

    // Starts recording the call unless it is recorded already.
    void startRecording(const std::string& callId);
    // Waits until the call's file is complete and closed, then uploads it or deletes it. A
    // call that is not recorded is ignored.
    void stopRecording(const std::string& callId, bool upload);
    // Uploads the file; once the answer has come, a stored upload's report is sent, and the
    // file is deleted whatever the answer.
    void uploadLog(const std::string& path);

    // The call report of an upload answer: the compact JSON object {"Call id": the text
    // of the element "file-name", "Log file": the hexadecimal id after the first "load/"},
    // or "" when the body lacks either.
    static std::string makeCallLogReport(const std::string& responseBody);

private:
    static void sendCallReport(const ReportSender& reportSender, const std::string& report);

    std::string mFolder;
    Uploader mUploader;
    ReportSender mReportSender;
    // Used by the call handler's thread only.
    std::map<std::string, std::unique_ptr<LogRecorder>> mRecorders;
};

} // namespace vantorel
