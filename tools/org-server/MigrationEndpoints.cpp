/*
 * Plays the server in an account move between two devices, keeping one session's uploads in memory
 * for the other device to fetch. A routed request enters serve(), which waits while the endpoint
 * is held, gives a scripted answer if one is queued, checks the headers and then calls the
 * handler. Handlers parse the body before taking the mutex, let SessionCheck compare user and
 * session, and only then touch the stored data. A body or session that does not fit is thrown as
 * an exception, which serve() turns into a status. The switches for tests use the same mutex, so
 * they can be set while requests run.
 */
#include "MigrationEndpoints.h"

#include "ReceivedForm.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <utility>

namespace orgserver {

namespace {

constexpr int kStatusOk = 200;
constexpr int kStatusBadRequest = 400;
constexpr int kStatusUnauthorized = 401;
constexpr int kStatusForbidden = 403;
constexpr int kStatusNotFound = 404;
constexpr const char* kJson = "application/json";
constexpr const char* kBinary = "application/octet-stream";

// A body that does not carry what an endpoint reads.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A request for a session the server does not run.
struct UnknownSession : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Text that does not parse and valid JSON of another kind, such as [1], both end at the throw
// below.
nlohmann::json parseObject(const std::string& text) {
    try {
        nlohmann::json value = nlohmann::json::parse(text);
        if (value.is_object()) {
            return value;
        }
    } catch (const nlohmann::json::exception&) {
    }
    throw BadRequest("not a JSON object");
}

// Numbers are not converted: a size sent as 12 is refused, "12" is accepted. An empty text passes.
std::string textOf(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        throw BadRequest(std::string("no text ") + key);
    }
    return found->get<std::string>();
}

// The "request_data" object and the file part of an upload form.
std::pair<nlohmann::json, std::string> uploadedForm(const httplib::Request& request, const char* fileField,
                                                    const char* sizeKey) {
    const auto form = ReceivedForm::parse(request.get_header_value("Content-Type"), request.body);
    const ReceivedForm::Part* data = form ? form->part("request_data") : nullptr;
    const ReceivedForm::Part* file = form ? form->part(fileField) : nullptr;
    if (data == nullptr || file == nullptr) {
        throw BadRequest("form without its parts");
    }
    nlohmann::json fields = parseObject(data->data);
    // The sizes are compared as text, so a file of 1024 bytes needs exactly "1024"; "01024" is
    // refused.
    if (textOf(fields, sizeKey) != std::to_string(file->data.size())) {
        throw BadRequest("the file's size differs");
    }
    return {std::move(fields), file->data};
}

// Six digits, as the server's migration codes are (the old device's user types them), and
// never those of the session before.
std::string newSessionId(const std::string& previous) {
    std::random_device random;
    std::string id;
    do {
        // The remainder lies in 0 to 899999, so the id lies in 100000 to 999999 and has six digits
        // without a leading zero: 1234567 leaves 334567 and gives 434567. Before the first session
        // the previous id is empty and the loop runs once.
        id = std::to_string(100000 + random() % 900000);
    } while (id == previous);
    return id;
}

} // namespace

// The table rows are made from this list and the routes from the map in install(), so a new
// endpoint has to be added to both; a name found only here would be announced without a route.
const std::vector<std::string>& MigrationEndpoints::names() {
    static const std::vector<std::string> all = {
        "devices",         "start-session",      "end-session",  "certificate-upload",
        "certificate-download", "dbkey-upload",  "dbkey-download", "chatdb-upload",
        "chatdb-download", "attachment-upload", "attachment-download"};
    return all;
}

std::shared_ptr<MigrationEndpoints> MigrationEndpoints::install(OrgServer& server, std::string userId) {
    auto family = std::make_shared<MigrationEndpoints>(std::move(userId));
    const std::map<std::string, Handler> handlers = {
        {"devices", &MigrationEndpoints::devices},
        {"start-session", &MigrationEndpoints::startSession},
        {"end-session", &MigrationEndpoints::endSession},
        {"certificate-upload", &MigrationEndpoints::uploadCertificate},
        {"certificate-download", &MigrationEndpoints::downloadCertificate},
        {"dbkey-upload", &MigrationEndpoints::uploadKeyPackage},
        {"dbkey-download", &MigrationEndpoints::downloadKeyPackage},
        {"chatdb-upload", &MigrationEndpoints::uploadChatDb},
        {"chatdb-download", &MigrationEndpoints::downloadChatDb},
        {"attachment-upload", &MigrationEndpoints::uploadAttachment},
        {"attachment-download", &MigrationEndpoints::downloadAttachment}};
    for (const auto& entry : handlers) {
        server.route("POST", kPathPrefix + entry.first,
                     [family, name = entry.first, handler = entry.second](const httplib::Request& request, httplib::Response& response) {
                         family->serve(name, handler, request, response);
                     });
    }
    return family;
}

std::vector<dataimages::Endpoint> MigrationEndpoints::endpointRows(const OrgServer& server,
                                                                   const std::vector<std::string>& leftOut) {
    std::vector<dataimages::Endpoint> rows;
    for (const std::string& name : names()) {
        if (std::find(leftOut.begin(), leftOut.end(), name) == leftOut.end()) {
            rows.push_back({"migration-" + name, "POST", server.url(kPathPrefix + name)});
        }
    }
    return rows;
}

void MigrationEndpoints::serve(const std::string& name, Handler handler, const httplib::Request& request,
                               httplib::Response& response) {
    // The order matters: a held request is not counted and takes no scripted answer until it is
    // let go. Scripted answers come before the header check, so a request without valid headers
    // uses one up too.
    waitWhileHeld(name);
    Answer answer;
    if (takeInterruption(name, answer)) {
        // The answer has already left the queue and the mutex is free again, so a delay in it does
        // not block other requests.
        ScriptedEndpoints scripted;
        scripted.script(name, std::move(answer));
        scripted.answer(name, request, response);
        return;
    }
    // The user must match, while password and devicekey need only be present, whatever their
    // values.
    const bool admitted = request.get_header_value("userid") == userId_ && request.has_header("password") &&
                          request.has_header("devicekey");
    if (!admitted) {
        response.status = kStatusUnauthorized;
        return;
    }
    // The handlers throw before they change anything, so a request refused here leaves the session
    // as it was.
    try {
        (this->*handler)(request, response);
    } catch (const BadRequest&) {
        response.status = kStatusBadRequest;
    } catch (const UnknownSession&) {
        response.status = kStatusNotFound;
    }
}

bool MigrationEndpoints::takeInterruption(const std::string& name, Answer& answer) {
    std::lock_guard lock(mutex_);
    ++requestCounts_[name];
    auto found = interruptions_.find(name);
    // A queue that has run out stays in the map, so an empty one counts as no interruption.
    if (found == interruptions_.end() || found->second.empty()) {
        return false;
    }
    answer = std::move(found->second.front());
    found->second.pop_front();
    return true;
}

void MigrationEndpoints::waitWhileHeld(const std::string& name) {
    std::unique_lock lock(mutex_);
    if (held_.count(name) == 0) {
        return;
    }
    ++waiting_[name];
    // Waiting gives up the mutex, so other endpoints go on and hold() can get in. One condition
    // variable serves all names, so the predicate looks at this name again after each wake-up.
    // When the minute is over the request goes on even if the endpoint is still held.
    released_.wait_for(lock, std::chrono::minutes(1), [&] { return held_.count(name) == 0; });
    --waiting_[name];
}

// Each handler below runs under the family's mutex for the state it reads and writes.

void MigrationEndpoints::devices(const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    response.status = kStatusOk;
    response.set_content(devices_, kJson);
}

void MigrationEndpoints::startSession(const httplib::Request& request, httplib::Response& response) {
    const nlohmann::json body = parseObject(request.body);
    if (textOf(body, "user_id") != userId_) {
        response.status = kStatusForbidden;
        return;
    }
    std::lock_guard lock(mutex_);
    // A running session need not be ended first; its id stops being valid here. Only uploads are
    // cleared: held endpoints, queued answers, a replacement certificate and chat database damage
    // carry over into the new session.
    sessionId_ = newSessionId(sessionId_);
    sessionEnded_ = false;
    certificate_.clear();
    keyPackage_.clear();
    chatDb_.clear();
    attachments_.clear();
    response.status = kStatusOk;
    response.set_content(nlohmann::json{{"session_id", sessionId_}}.dump(), kJson);
}

namespace {

// The body's session, checked against the running one; the user checked against the account.
struct SessionCheck {
    const std::string& userId;
    const std::string& sessionId;
    bool ended;

    // false: the answer is set (403).
    bool admit(const nlohmann::json& body, httplib::Response& response) const {
        // The user is checked first, so a body with both a wrong user and a wrong session gets
        // 403, not 404.
        if (textOf(body, "user_id") != userId) {
            response.status = kStatusForbidden;
            return false;
        }
        // Without the test for an empty id, a "session_id" of "" would match before any session
        // was started. With no session running the body's id is not even read, so leaving it out
        // gives 404 then, but 400 during a session.
        if (ended || sessionId.empty() || textOf(body, "session_id") != sessionId) {
            throw UnknownSession("unknown session");
        }
        return true;
    }
};

} // namespace

void MigrationEndpoints::endSession(const httplib::Request& request, httplib::Response& response) {
    const nlohmann::json body = parseObject(request.body);
    std::lock_guard lock(mutex_);
    // Ending the session again (its device did not hear the first answer) is no failure.
    if (SessionCheck{userId_, sessionId_, false}.admit(body, response)) {
        sessionEnded_ = true;
        response.status = kStatusOk;
    }
}

void MigrationEndpoints::uploadCertificate(const httplib::Request& request, httplib::Response& response) {
    const nlohmann::json body = parseObject(request.body);
    const std::string certificate = textOf(body, "migration_certificate");
    std::lock_guard lock(mutex_);
    if (SessionCheck{userId_, sessionId_, sessionEnded_}.admit(body, response)) {
        // A later upload replaces the earlier one. An empty text is accepted, but the download
        // then answers 404 as if nothing had come.
        certificate_ = certificate;
        response.status = kStatusOk;
    }
}

void MigrationEndpoints::downloadCertificate(const httplib::Request& request, httplib::Response& response) {
    const nlohmann::json body = parseObject(request.body);
    std::lock_guard lock(mutex_);
    if (!SessionCheck{userId_, sessionId_, sessionEnded_}.admit(body, response)) {
        return;
    }
    // The replacement wins even when nothing was uploaded; setting it to an empty text brings the
    // uploaded certificate back.
    const std::string& certificate = replacementCertificate_.empty() ? certificate_ : replacementCertificate_;
    if (certificate.empty()) {
        response.status = kStatusNotFound;
        return;
    }
    response.status = kStatusOk;
    response.set_content(nlohmann::json{{"migration_certificate", certificate}, {"session_id", sessionId_}}.dump(),
                         kJson);
}

// The body is the package itself, which names its session.
void MigrationEndpoints::uploadKeyPackage(const httplib::Request& request, httplib::Response& response) {
    const nlohmann::json body = parseObject(request.body);
    std::lock_guard lock(mutex_);
    if (SessionCheck{userId_, sessionId_, sessionEnded_}.admit(body, response)) {
        // The text is written anew from the parsed object, with its keys sorted: {"b": 1, "a": 2}
        // is kept as {"a":2,"b":1}.
        keyPackage_ = body.dump();
        response.status = kStatusOk;
    }
}

void MigrationEndpoints::downloadKeyPackage(const httplib::Request& request, httplib::Response& response) {
    const nlohmann::json body = parseObject(request.body);
    std::lock_guard lock(mutex_);
    if (!SessionCheck{userId_, sessionId_, sessionEnded_}.admit(body, response)) {
        return;
    }
    // This hold answers at once with 404, whereas hold("dbkey-download", true) keeps the request
    // waiting.
    if (keyPackage_.empty() || holdKeyPackage_) {
        response.status = kStatusNotFound;
        return;
    }
    response.status = kStatusOk;
    response.set_content(keyPackage_, kJson);
}

void MigrationEndpoints::uploadChatDb(const httplib::Request& request, httplib::Response& response) {
    auto [fields, file] = uploadedForm(request, "chatdb_file", "chatdb_filesize");
    // The value is not used; the call is there to refuse a form without the fingerprint.
    textOf(fields, "dbkey_fingerprint");
    std::lock_guard lock(mutex_);
    if (SessionCheck{userId_, sessionId_, sessionEnded_}.admit(fields, response)) {
        chatDb_ = std::move(file);
        response.status = kStatusOk;
    }
}

void MigrationEndpoints::downloadChatDb(const httplib::Request& request, httplib::Response& response) {
    const nlohmann::json body = parseObject(request.body);
    std::lock_guard lock(mutex_);
    if (!SessionCheck{userId_, sessionId_, sessionEnded_}.admit(body, response)) {
        return;
    }
    if (chatDb_.empty()) {
        response.status = kStatusNotFound;
        return;
    }
    // Damage is done to a copy, so chatDb() still gives the uploaded bytes and a later download
    // can be whole. Of 101 bytes, Truncated sends the first 50, and Tampered changes the byte at
    // index 50 and keeps the length. XOR with a value other than zero is sure to change the byte.
    std::string data = chatDb_;
    if (chatDbDamage_ == ChatDbDamage::Truncated) {
        data.resize(data.size() / 2);
    } else if (chatDbDamage_ == ChatDbDamage::Tampered) {
        data[data.size() / 2] = static_cast<char>(data[data.size() / 2] ^ 0x5a);
    }
    response.status = kStatusOk;
    response.set_content(data, kBinary);
}

void MigrationEndpoints::uploadAttachment(const httplib::Request& request, httplib::Response& response) {
    auto [fields, file] = uploadedForm(request, "attachment_file", "attachment_filesize");
    const std::string id = textOf(fields, "attachment_id");
    std::lock_guard lock(mutex_);
    if (SessionCheck{userId_, sessionId_, sessionEnded_}.admit(fields, response)) {
        attachments_[id] = std::move(file);
        response.status = kStatusOk;
    }
}

void MigrationEndpoints::downloadAttachment(const httplib::Request& request, httplib::Response& response) {
    const nlohmann::json body = parseObject(request.body);
    const std::string id = textOf(body, "attachment_id");
    std::lock_guard lock(mutex_);
    if (!SessionCheck{userId_, sessionId_, sessionEnded_}.admit(body, response)) {
        return;
    }
    // Presence in the map decides, not the content, so an attachment uploaded empty is answered
    // with 200 and no bytes.
    const auto found = attachments_.find(id);
    if (found == attachments_.end()) {
        response.status = kStatusNotFound;
        return;
    }
    response.status = kStatusOk;
    response.set_content(found->second, kBinary);
}

void MigrationEndpoints::setDevices(const std::string& json) {
    std::lock_guard lock(mutex_);
    devices_ = json;
}

void MigrationEndpoints::interrupt(const std::string& name, std::vector<Answer> answers) {
    // A hang would outlive the server's stop: the family's answers are not released with it.
    if (std::any_of(answers.begin(), answers.end(), [](const Answer& answer) { return answer.hang; })) {
        throw std::invalid_argument("Migration endpoints do not hang");
    }
    std::lock_guard lock(mutex_);
    auto& queue = interruptions_[name];
    // Answers are added behind those still queued from earlier calls.
    queue.insert(queue.end(), std::make_move_iterator(answers.begin()), std::make_move_iterator(answers.end()));
}

void MigrationEndpoints::holdKeyPackage(bool hold) {
    std::lock_guard lock(mutex_);
    holdKeyPackage_ = hold;
}

void MigrationEndpoints::replaceCertificate(const std::string& pem) {
    std::lock_guard lock(mutex_);
    replacementCertificate_ = pem;
}

void MigrationEndpoints::damageChatDb(ChatDbDamage damage) {
    std::lock_guard lock(mutex_);
    chatDbDamage_ = damage;
}

void MigrationEndpoints::hold(const std::string& name, bool held) {
    {
        std::lock_guard lock(mutex_);
        if (held) {
            held_.insert(name);
        } else {
            held_.erase(name);
        }
    }
    // Requests at several endpoints may be waiting, so all are woken and each checks its own name.
    // The lock is released first, so they need not wait for this thread.
    released_.notify_all();
}

int MigrationEndpoints::waiting(const std::string& name) const {
    std::lock_guard lock(mutex_);
    const auto found = waiting_.find(name);
    return found == waiting_.end() ? 0 : found->second;
}

// This and the accessors below return copies made under the lock, so later requests cannot change
// what a test is looking at.
std::string MigrationEndpoints::sessionId() const {
    std::lock_guard lock(mutex_);
    return sessionId_;
}

bool MigrationEndpoints::sessionEnded() const {
    std::lock_guard lock(mutex_);
    return sessionEnded_;
}

// Gives what was uploaded, even while a replacement is being handed out.
std::string MigrationEndpoints::certificate() const {
    std::lock_guard lock(mutex_);
    return certificate_;
}

std::string MigrationEndpoints::keyPackage() const {
    std::lock_guard lock(mutex_);
    return keyPackage_;
}

std::string MigrationEndpoints::chatDb() const {
    std::lock_guard lock(mutex_);
    return chatDb_;
}

std::map<std::string, std::string> MigrationEndpoints::attachments() const {
    std::lock_guard lock(mutex_);
    return attachments_;
}

// Requests refused for their headers or body count too; one still waiting at a held endpoint does
// not yet.
int MigrationEndpoints::requestCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    const auto found = requestCounts_.find(name);
    return found == requestCounts_.end() ? 0 : found->second;
}

} // namespace orgserver
