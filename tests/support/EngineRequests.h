#pragma once

// What the engine's request operations post: the requests that reach the core thread's
// handlers for chosen types, and the answers that reach a caller's callback.

#include "EngineFixture.h"
#include "PeopleDatabase.h"
#include "ThreadTestDoubles.h"
#include "communication-sdk/Event.h"
#include "communication-sdk/Request.h"
#include "db/Database.h"
#include "handlers/state/ServiceLocator.h"
#include "threads/RequestRouter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel::test {

// Registers a handler for each type with the engine's router, beside the handlers that the
// engine registered itself, and keeps every request that reaches it.
class CoreRequestTap {
public:
    CoreRequestTap(RequestRouter& router, const std::vector<CommonHeaderType>& types) {
        for (const CommonHeaderType type : types) {
            router.registerHandler(type, [this](const RequestPtr& request) {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            });
        }
    }

    // Waits for the request with the id and gives it as its class (empty when it did not
    // come or has another class).
    template <class T> std::shared_ptr<T> waitFor(const std::string& requestId) const {
        std::shared_ptr<T> found;
        eventually([&] {
            found = std::dynamic_pointer_cast<T>(find(requestId));
            return found != nullptr;
        });
        return found;
    }
    // Waits for the next request of the class after the first `skip` of them.
    template <class T> std::shared_ptr<T> waitForNext(std::size_t& seen) const {
        std::shared_ptr<T> found;
        eventually([&] {
            std::lock_guard lock(mutex_);
            std::size_t index = 0;
            for (const auto& request : requests_) {
                if (const auto typed = std::dynamic_pointer_cast<T>(request); typed && index++ == seen) {
                    found = typed;
                    return true;
                }
            }
            return false;
        });
        if (found) {
            ++seen;
        }
        return found;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }

private:
    RequestPtr find(const std::string& requestId) const {
        std::lock_guard lock(mutex_);
        for (const auto& request : requests_) {
            if (request->getRequestId() == requestId) {
                return request;
            }
        }
        return nullptr;
    }

    mutable std::mutex mutex_;
    std::vector<RequestPtr> requests_;
};

// A completion callback that keeps its answers; waits for them on the test's thread.
class AnswerCatcher {
public:
    ResultCallback callback() {
        return [this](EventPtr event) {
            std::lock_guard lock(mutex_);
            answers_.push_back(std::move(event));
        };
    }
    // The answer with the request id as its class; waits for it.
    template <class T> std::shared_ptr<T> waitFor(const std::string& requestId) const {
        std::shared_ptr<T> found;
        eventually([&] {
            std::lock_guard lock(mutex_);
            for (const auto& answer : answers_) {
                if (answer->getRequestId() == requestId) {
                    found = std::dynamic_pointer_cast<T>(answer);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return answers_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<EventPtr> answers_;
};

// An engine enrolled at the stand-in with its main database open, and a tap on its core
// thread for the types the test names.
// The error a guarded engine operation throws while the main database is not open starts
// with this text, then names the operation's signature and the engine's source and line.
constexpr const char* kGuardPrefix = "Calling interface while DB is not open.\nThe interface is this one:\n";

struct GuardedOperation {
    const char* signature;
    std::function<void(MessengerImpl&)> call;
};

// Each operation throws the guard's error with its own signature and the location.
inline void expectGuarded(MessengerImpl& engine, const std::vector<GuardedOperation>& operations) {
    const std::regex location("\nsrc/messenger/MessengerImpl:[0-9]+$");
    for (const auto& operation : operations) {
        try {
            operation.call(engine);
            ADD_FAILURE() << operation.signature << " ran";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            EXPECT_EQ(text.rfind(kGuardPrefix, 0), 0u) << text;
            EXPECT_NE(text.find(operation.signature), std::string::npos) << text;
            EXPECT_TRUE(std::regex_search(text, location)) << text;
        }
    }
}

class EnrolledEngine : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        offerAccount();
        startMessenger();
        ASSERT_EQ(enrol().back(), 10);
        ASSERT_TRUE(eventually([this] { return engine().isDatabaseOpen(); }));
        db = engine().getMainDatabase();
    }

    void tapCore(const std::vector<CommonHeaderType>& types) {
        tap = std::make_unique<CoreRequestTap>(*engine().getServiceLocator()->get<RequestRouter>(), types);
    }
    void store(const Person& person) {
        db->executeQuery("INSERT INTO users (id, domain, sipid, firstname, lastname, title, company, department, "
                         "logoType, logoChecksum, server_userid, registered_vantorel, fromPhonebook, type, deleted) "
                         "VALUES (?, 'example.org', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
                         {person.id, person.sipId, person.firstName, person.lastName, person.title, person.company,
                          person.department, person.logoType, person.logoChecksum, person.serverUserId,
                          person.registered, person.fromPhonebook, person.type, person.deleted},
                         false);
    }
    // A phone book user "<name>@example.org" with a device that can chat and call.
    void person(const std::string& name, Person fields = {}) {
        fields.id = name + "@example.org";
        fields.sipId = "sip:" + name + "@example.org";
        store(fields);
        const int deviceId = ++devices_;
        db->executeQuery("INSERT INTO devices (id, userid) VALUES (?, ?);", {deviceId, fields.id}, false);
        for (const std::string flag : {"MESSAGE", "VOIP"}) {
            db->executeQuery("INSERT INTO capabilities (deviceid, flag) VALUES (?, ?);", {deviceId, flag}, false);
        }
    }

    std::shared_ptr<Database> db;
    std::unique_ptr<CoreRequestTap> tap;
    AnswerCatcher answers;

private:
    int devices_ = 0;
};

} // namespace vantorel::test
