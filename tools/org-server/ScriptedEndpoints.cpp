/*
 * Plays back the answers scripted per path: answer() takes the next one under the lock, then waits
 * out its hang or delay, and last resets the connection or fills in the response. The same mutex
 * guards the scripts and the release flag, and release() wakes the waiting requests.
 */
#include "ScriptedEndpoints.h"

#include "ConnectionReset.h"

#include <stdexcept>

namespace orgserver {

Answer Answer::hanging() {
    Answer answer;
    answer.hang = true;
    return answer;
}

Answer Answer::resetting() {
    Answer answer;
    answer.reset = true;
    return answer;
}

Answer Answer::delayed(std::chrono::milliseconds wait, Answer answer) {
    answer.delay = wait;
    return answer;
}

void ScriptedEndpoints::script(const std::string& path, std::vector<Answer> answers) {
    if (answers.empty()) {
        throw std::invalid_argument("A scripted path needs an answer");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = std::move(answers);
}

void ScriptedEndpoints::script(const std::string& path, Answer answer) {
    script(path, std::vector<Answer>{std::move(answer)});
}

bool ScriptedEndpoints::handles(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_.count(path) != 0;
}

Answer ScriptedEndpoints::next(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // at() throws for a path that was never scripted, so callers ask handles() first; the list is
    // never empty, as script() refuses empty ones.
    std::vector<Answer>& answers = answers_.at(path);
    Answer answer = answers.front();
    // Scripted with A and B, a path answers A, B, B and so on.
    if (answers.size() > 1) {
        answers.erase(answers.begin());
    }
    return answer;
}

void ScriptedEndpoints::answer(const std::string& path, const httplib::Request& request,
                               httplib::Response& response) {
    const Answer answer = next(path);
    if (answer.hang) {
        // A hang takes precedence over a delay. Once released, the request goes on below and is
        // still answered or reset.
        wait(std::chrono::milliseconds::max());
    } else if (answer.delay.count() > 0) {
        wait(answer.delay);
    }
    if (answer.reset) {
        if (request.ssl == nullptr) {
            throw std::logic_error("Connection resets need a TLS server");
        }
        resetConnection(SSL_get_fd(request.ssl));
        return;
    }
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
        response.set_header(name, value);
    }
    response.body = answer.body;
}

void ScriptedEndpoints::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so a waiter that has just seen false cannot miss the notification
        // before it sleeps.
        isReleased_ = true;
    }
    released_.notify_all();
}

void ScriptedEndpoints::wait(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto released = [this] { return isReleased_; };
    // The maximum needs a wait without a deadline, because adding it to the current time would
    // overflow.
    if (time == std::chrono::milliseconds::max()) {
        released_.wait(lock, released);
    } else {
        released_.wait_for(lock, time, released);
    }
}

} // namespace orgserver
