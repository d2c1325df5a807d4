#pragma once

// An engine enrolled at the stand-in whose main database holds room r1 with bob as the other
// member, and a way to wait for the answer that an operation hands to its callback.

#include "EngineRequests.h"
#include "communication-sdk/ParticipantType.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace vantorel::test {

class EngineWithRoom : public EnrolledEngine {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EnrolledEngine::SetUp());
        db->insertUser("bob@example.org", "example.org", "Bob", "Tester", "sip:bob@vrmq.example.org", TavimoUser);
        db->executeQuery("INSERT INTO rooms (id, domain, cleared, subject, created, favorite, hidden, muted, admin) "
                         "VALUES ('r1', 'example.org', 0, '', 0, 0, 0, 0, 0);",
                         {}, false);
        db->addUserToRoom("bob@example.org", "r1", 0);
    }

    // Calls the operation with a callback that keeps the answer; waits for it and gives it as
    // the answer class (empty when it is another).
    template <class Answer = Event, class Call> std::shared_ptr<Answer> answerOf(Call call) {
        std::mutex mutex;
        EventPtr answer;
        call([&](EventPtr event) {
            std::lock_guard lock(mutex);
            answer = std::move(event);
        });
        EXPECT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            return answer != nullptr;
        }));
        std::lock_guard lock(mutex);
        return std::dynamic_pointer_cast<Answer>(answer);
    }
    std::shared_ptr<Room> room() { return std::make_shared<Room>("r1", db, engine().shared_from_this()); }
};

} // namespace vantorel::test
