/*
 * Checks which call, participants and video flag a CallReq or CallActionReq reports for the
 * constructor forms used here. The CallReq forms run through one table whose rows pair a built
 * request with its expected getter results; the CallActionReq forms are built and checked
 * directly. Calls and participants are compared as shared pointers, so a getter must return the
 * very objects that went in.
 */
#include "communication-sdk/CallRequests.h"

#include "Handles.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vantorel {
namespace {

using test::handle;
using ParticipantList = std::vector<std::shared_ptr<Participant>>;

// A value that the constructor form was not given is expected as a null call or an empty list, not
// left unchecked.
struct CallReqCase {
    const char* form;
    std::shared_ptr<CallReq> request;
    std::shared_ptr<Call> call;
    ParticipantList participants;
    bool withVideo;
};

TEST(CallReq, EachFormFillsCallAndParticipants) {
    const auto call = handle<Call>();
    const auto alice = handle<Participant>();
    const auto bob = handle<Participant>();
    const std::vector<CallReqCase> cases = {
        {"call and participant", std::make_shared<CallReq>(call, alice, true), call, {alice}, true},
        {"call and list",
         std::make_shared<CallReq>(call, ParticipantList{alice, bob}, false),
         call,
         {alice, bob},
         false},
        {"call alone", std::make_shared<CallReq>(call, true), call, {}, true},
        {"participant alone", std::make_shared<CallReq>(alice, false), nullptr, {alice}, false},
    };
    for (const auto& c : cases) {
        // The four rows share the assertions below, so this text is what tells which form failed.
        SCOPED_TRACE(c.form);
        EXPECT_EQ(c.request->getCall(), c.call);
        EXPECT_EQ(c.request->getParticipants(), c.participants);
        EXPECT_EQ(c.request->getWithVideo(), c.withVideo);
        EXPECT_EQ(c.request->getType(), CommonHeaderType::CALL);
    }
}

TEST(CallActionReq, ActionAndCallAloneHaveNoParticipantsAndNoVideo) {
    const auto call = handle<Call>();
    CallActionReq request(static_cast<CallAction>(2), call);
    EXPECT_EQ(request.getAction(), static_cast<CallAction>(2));
    EXPECT_EQ(request.getCall(), call);
    EXPECT_TRUE(request.getParticipants().empty());
    EXPECT_FALSE(request.getWithVideo());
}

TEST(CallActionReq, AddingParticipantsKeepsListAndVideoFlag) {
    const auto call = handle<Call>();
    const auto alice = handle<Participant>();
    const auto bob = handle<Participant>();
    const auto add = static_cast<CallAction>(3);

    CallActionReq one(add, call, alice, true);
    EXPECT_EQ(one.getParticipants(), ParticipantList{alice});
    EXPECT_TRUE(one.getWithVideo());

    // Bob goes in before alice and has to come out first, because vector equality compares
    // position by position.
    CallActionReq several(add, call, ParticipantList{bob, alice}, false);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(several.getParticipants(), (ParticipantList{bob, alice}));
    EXPECT_FALSE(several.getWithVideo());
    EXPECT_EQ(several.getName(), "CallActionReq: 3");
}

// The name shows the number even for values outside the five actions.
TEST(CallActionReq, NameShowsAnyActionNumber) {
    EXPECT_EQ(CallActionReq(static_cast<CallAction>(17), nullptr).getName(), "CallActionReq: 17");
    EXPECT_EQ(CallActionReq(static_cast<CallAction>(-1), nullptr).getName(), "CallActionReq: -1");
}

} // namespace
} // namespace vantorel
