#pragma once

#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orgserver {

// What the server does with one request to a scripted path.
struct Answer {
    using Headers = std::vector<std::pair<std::string, std::string>>;

    explicit Answer(int answerStatus = 200, std::string answerBody = "", Headers answerHeaders = {})
        : status(answerStatus), body(std::move(answerBody)), headers(std::move(answerHeaders)) {}
    // No answer until the server stops.
    static Answer hanging();
    // The connection is reset instead of answered (TLS servers only).
    static Answer resetting();
    // The answer, after the delay.
    static Answer delayed(std::chrono::milliseconds wait, Answer answer);

    int status;
    std::string body;
    Headers headers;
    std::chrono::milliseconds delay{0};
    bool hang = false;
    bool reset = false;
};

// The endpoint family of answers that a test or a local run scripts per path. A
// scripted path answers before any other endpoint family.
class ScriptedEndpoints {
public:
    // The answers, one per request in turn; the last one stays.
    void script(const std::string& path, std::vector<Answer> answers);
    void script(const std::string& path, Answer answer);
    bool handles(const std::string& path) const;
    void answer(const std::string& path, const httplib::Request& request, httplib::Response& response);
    // Ends every hang and delay, now and later.
    void release();

private:
    Answer next(const std::string& path);
    // Until the time is up (max: for ever) or the endpoints are released.
    void wait(std::chrono::milliseconds time);

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool isReleased_ = false;
    std::map<std::string, std::vector<Answer>> answers_;
};

} // namespace orgserver
