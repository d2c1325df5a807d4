#pragma once

#include "OrgServer.h"
#include "ScriptedEndpoints.h"

#include "DataImageBuilder.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orgserver {

// The server side of moving one user's account from an old device to a new one. Every
// endpoint is a POST under kPathPrefix, named as in the endpoint table without "migration-":
// - "devices": the user's devices, the JSON array setDevices gave ("[]" at first);
// - "start-session" {"user_id"}: a new session, answered {"session_id": id}; whatever an
//   earlier session held is forgotten;
// - "certificate-upload" {"migration_certificate", "session_id", "user_id"} (new device);
// - "certificate-download" {"session_id", "user_id"} (old device): {"migration_certificate",
//   "session_id"}, 404 while no certificate was uploaded;
// - "dbkey-upload" (old device): the key package object, kept as its compact text;
// - "dbkey-download" {"session_id", "user_id"}: the key package text, 404 while none is there;
// - "chatdb-upload" (old device): a multipart form, part "request_data" (JSON with
//   "chatdb_filesize", "dbkey_fingerprint", "session_id", "user_id") and file part
//   "chatdb_file"; a size that differs from the file's is refused with 400;
// - "chatdb-download" {"session_id", "user_id"}: the chat database file, 404 while none;
// - "attachment-upload" (old device): a multipart form, part "request_data" (JSON with
//   "attachment_filesize", "attachment_id", "session_id", "user_id") and file part
//   "attachment_file" (may be empty);
// - "attachment-download" {"attachment_id", "session_id", "user_id"}: the file's bytes, 404
//   for an attachment that was not uploaded;
// - "end-session" {"session_id", "user_id"}: ends the session (again: 200 as well).
// A request needs the device headers of the user ("userid" the user, "password" and
// "devicekey" present; 401 otherwise) and a body "user_id" of the same user (403); a body that
// is not what the endpoint reads gets 400, a session id other than the running session's 404.
// Answers carry 200. Tests put failures in the way with the switches below; each names the
// endpoint without the prefix.
class MigrationEndpoints {
public:
    static constexpr const char* kPathPrefix = "/vrmq/migration/";
    // The endpoint names, without "migration-".
    static const std::vector<std::string>& names();
    // What the chat database download gives instead of the stored file.
    enum class ChatDbDamage { None, Truncated, Tampered };

    // Adds the family's routes to the server; the routes keep the family alive.
    static std::shared_ptr<MigrationEndpoints> install(OrgServer& server, std::string userId);
    // The endpoint table rows ("migration-" + name, POST, the server's URL) for every name
    // except those left out, which the device then does not know.
    static std::vector<dataimages::Endpoint> endpointRows(const OrgServer& server,
                                                          const std::vector<std::string>& leftOut = {});

    explicit MigrationEndpoints(std::string userId) : userId_(std::move(userId)) {}

    void setDevices(const std::string& json);
    // The next requests to the endpoint get these answers (a status, a body, a reset
    // connection, a delay; no hang) in turn instead of being served; afterwards it serves again.
    void interrupt(const std::string& name, std::vector<Answer> answers);
    // While held, "dbkey-download" answers 404 as if the old device had not uploaded yet.
    void holdKeyPackage(bool hold);
    // "certificate-download" hands out this text instead of the uploaded certificate.
    void replaceCertificate(const std::string& pem);
    void damageChatDb(ChatDbDamage damage);
    // While held, a request to the endpoint waits (a minute at most) until the endpoint is
    // let go, then is served as usual; a test stops a migration in the middle of a step.
    void hold(const std::string& name, bool held);
    // How many requests wait at the endpoint now.
    int waiting(const std::string& name) const;

    // What the server holds of the running session (empty before it is there).
    std::string sessionId() const;
    bool sessionEnded() const;
    std::string certificate() const;
    std::string keyPackage() const;
    std::string chatDb() const;
    std::map<std::string, std::string> attachments() const;
    // How many requests reached the endpoint, interrupted ones included.
    int requestCount(const std::string& name) const;

private:
    using Handler = void (MigrationEndpoints::*)(const httplib::Request&, httplib::Response&);

    void serve(const std::string& name, Handler handler, const httplib::Request& request, httplib::Response& response);
    bool takeInterruption(const std::string& name, Answer& answer);
    void waitWhileHeld(const std::string& name);
    void devices(const httplib::Request& request, httplib::Response& response);
    void startSession(const httplib::Request& request, httplib::Response& response);
    void endSession(const httplib::Request& request, httplib::Response& response);
    void uploadCertificate(const httplib::Request& request, httplib::Response& response);
    void downloadCertificate(const httplib::Request& request, httplib::Response& response);
    void uploadKeyPackage(const httplib::Request& request, httplib::Response& response);
    void downloadKeyPackage(const httplib::Request& request, httplib::Response& response);
    void uploadChatDb(const httplib::Request& request, httplib::Response& response);
    void downloadChatDb(const httplib::Request& request, httplib::Response& response);
    void uploadAttachment(const httplib::Request& request, httplib::Response& response);
    void downloadAttachment(const httplib::Request& request, httplib::Response& response);

    const std::string userId_;
    mutable std::mutex mutex_;
    std::string devices_ = "[]";
    std::map<std::string, std::deque<Answer>> interruptions_;
    std::map<std::string, int> requestCounts_;
    std::set<std::string> held_;
    std::map<std::string, int> waiting_;
    std::condition_variable released_;
    bool holdKeyPackage_ = false;
    std::string replacementCertificate_;
    ChatDbDamage chatDbDamage_ = ChatDbDamage::None;
    std::string sessionId_;
    bool sessionEnded_ = false;
    std::string certificate_;
    std::string keyPackage_;
    std::string chatDb_;
    std::map<std::string, std::string> attachments_;
};

} // namespace orgserver
