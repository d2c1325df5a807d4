// The requests that the engine answers itself. A request whose object is not of the class
// its type id promises reaches no handler: the engine answers it as not handled, so that
// the caller hears of it instead of waiting for ever.

#include "EngineFixture.h"
#include "communication-sdk/CommonHeaderType.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/Request.h"
#include "communication-sdk/RequestNotHandledResp.h"
#include "messenger/MessengerImpl.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

class EngineOwnRequests : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        startMessenger();
    }

    std::set<std::string> unhandledIds() const {
        std::set<std::string> ids;
        for (const auto& answer : events().of<RequestNotHandledResp>()) {
            ids.insert(answer->getRequestId());
        }
        return ids;
    }
};

TEST_F(EngineOwnRequests, ARequestOfAnotherClassThanItsTypePromisesIsAnsweredAsNotHandled) {
    using T = CommonHeaderType;
    std::set<std::string> posted;
    for (const T type : {T::GET_MESSAGES, T::PARTICIPANT_LOGO_DOWNLOAD, T::PARTICIPANT_LOGO_REQUEST}) {
        const auto request = std::make_shared<Request>(type);
        engine().postToSdkThread(request);
        posted.insert(request->getRequestId());
    }
    // The export runs on the core thread.
    const auto exportRequest = std::make_shared<Request>(T::START_DATABASE_EXPORT);
    engine().postToCoreThread(exportRequest);
    posted.insert(exportRequest->getRequestId());

    ASSERT_TRUE(waitForEvent<RequestNotHandledResp>(posted.size()));
    EXPECT_EQ(unhandledIds(), posted);
    EXPECT_EQ(log.countMentions("No handler for request"), posted.size());
}

TEST_F(EngineOwnRequests, TheDirectoryListsOfADatabaseThatIsNotOpenAreEmptyAnswers) {
    using T = CommonHeaderType;
    for (const T type : {T::GET_EMERGENCY_LISTS, T::GET_TEAM_MEMBERS, T::GET_FAVORITES, T::PHONEBOOK}) {
        engine().postToSdkThread(std::make_shared<Request>(type));
    }
    ASSERT_TRUE(waitForEvent<GetEmergencyListsResp>() && waitForEvent<GetTeamMembersResp>() &&
                waitForEvent<GetFavoritesResp>() && waitForEvent<GetUsersInPhonebookResp>());
    EXPECT_TRUE(events().of<GetFavoritesResp>().front()->getParticipants().empty());
    EXPECT_TRUE(events().of<RequestNotHandledResp>().empty());
    EXPECT_FALSE(log.mentions("No handler for request"));
}

} // namespace
} // namespace vantorel::test
