/*
 * Gives call tests a CallHandler wired to a recording event sender, a fake transport and the
 * database of PeopleEngine, with the test playing both the application and the transport. Requests
 * go in through dispatch, which runs the registered handlers on the test's own thread, so their
 * effects can be checked on the next line. Transport news goes in through report and
 * onIncomingCall, which address the handler directly. What comes out is read back from events, the
 * fake's list of calls and the stream rows. SetUp must have run first, because it names the thread
 * and hands the handler its transport and database.
 */
#pragma once

// The call handler against the fake transport and a real database, on a thread named as the
// core thread, with calls whose wall clock the test holds.

#include "FakeTransport.h"
#include "PeopleEngine.h"
#include "RecordingSenders.h"
#include "communication-sdk/AudioResources.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/MediaRequests.h"
#include "handlers/calls/CallHandler.h"
#include "misc/log.h"
#include "threads/RequestRouter.h"

#include <chrono>
#include <gtest/gtest.h>

namespace vantorel::test {

class CallHandlerFixture : public PeopleEngine {
protected:
    // Router and events are declared before the handler because members are initialised in
    // declaration order and the handler's initialiser takes both.
    std::shared_ptr<RequestRouter> router = std::make_shared<RequestRouter>();
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<CallHandler> handler = std::make_shared<CallHandler>(engine, router, events);
    std::shared_ptr<Participant> bob;
    std::shared_ptr<Participant> carol;
    // Read while the fixture is being constructed, so it holds the name from before SetUp changes
    // it.
    std::string previousThreadName = getThreadName();
    // The wall clock of the calls the tests make.
    std::chrono::system_clock::time_point wallClock = std::chrono::system_clock::now();

    void SetUp() override {
        // The handler runs on the core thread, where a call adds its participants itself.
        setThreadName("Core");
        person("bob", "Bob");
        person("carol", "Carol");
        bob = storedPerson("bob@example.org");
        carol = storedPerson("carol@example.org");
        handler->setTransport(transport);
        handler->setDatabase(db);
        // With false instead, a placed call fails at once; tests switch this to get a failed leg.
        transport->invitesSucceed = true;
        // A call placed to a participant from the core thread is handled at once.
        ON_CALL(*engine, doCall(::testing::An<std::shared_ptr<Call>>(),
                                ::testing::An<std::shared_ptr<Participant>>(), ::testing::_))
            .WillByDefault(
                [this](std::shared_ptr<Call> call, std::shared_ptr<Participant> participant, bool video) {
                    dispatch(std::make_shared<CallReq>(std::move(call), std::move(participant), video));
                });
        ON_CALL(*engine, doCall(::testing::An<std::shared_ptr<Call>>(),
                                ::testing::An<const Call::Participants&>(), ::testing::_))
            .WillByDefault(
                [this](std::shared_ptr<Call> call, const Call::Participants& participants, bool video) {
                    dispatch(std::make_shared<CallReq>(std::move(call), participants, video));
                });
        auto resources = std::make_shared<AudioResources>();
        resources->setResource(0, "zrtp.wav");
        resources->setResource(8, "dialing.wav");
        dispatch(std::make_shared<SetAudioResourcesReq>(resources));
    }
    // The name belongs to the thread and not to the fixture, so without this it would stay on for
    // the tests that run after.
    void TearDown() override { setThreadName(previousThreadName.c_str()); }

    void dispatch(const RequestPtr& request) {
        // With an empty list of handlers nothing happens and nothing fails, so a request that no
        // one registered for shows up only in the checks that follow.
        for (const auto& function : router->getHandlers(request->getType())) {
            function(request);
        }
    }
    std::shared_ptr<Call> newCall(const Call::Participants& participants) {
        auto call = std::make_shared<Call>(participants, engine);
        // The clock reads the member at each call, so changing wallClock moves the time of calls
        // that exist already. It also ties the call's clock to the lifetime of the fixture.
        call->setClock([this] { return wallClock; });
        return call;
    }
    // A call to the participants, placed through a call request.
    std::shared_ptr<Call> placeCall(const Call::Participants& participants, bool video = false) {
        auto call = newCall(participants);
        dispatch(std::make_shared<CallReq>(call, video));
        return call;
    }
    void report(const std::shared_ptr<Call>& call, const std::shared_ptr<Participant>& participant,
                CallState state) {
        // The handler knows a leg by its transport id, which is looked up at each report, so the
        // participant must already belong to the call.
        handler->onCallStatusChanged(call->getTransportId(participant), state);
    }
    void reportAll(const std::shared_ptr<Call>& call, const std::shared_ptr<Participant>& participant,
                   std::initializer_list<CallState> states) {
        for (const CallState state : states) {
            report(call, participant, state);
        }
    }
    // An incoming call from the participant, announced by the transport.
    std::shared_ptr<Call> incomingCall(const std::shared_ptr<Participant>& participant) {
        auto call = newCall({participant});
        handler->onIncomingCall(call, "sip-call-id");
        return call;
    }
    // The call's stream rows as "outgoing/status", in start order; status -1 while open.
    std::vector<std::string> streams(const std::shared_ptr<Call>& call) const {
        std::vector<std::string> rows;
        for (const auto& row : db->getCallStreams(call->getId())) {
            // An end time of null marks an open stream, and its status column is then not read: an
            // open outgoing leg reads "1/-1", an incoming one "0/-1".
            const bool open = row.isNull("endtime");
            rows.push_back(std::to_string(row.getInt("outgoing")) + "/" +
                           (open ? std::string("-1") : std::to_string(row.getInt("status"))));
        }
        return rows;
    }
    std::vector<int32_t> errorCodes() const {
        std::vector<int32_t> codes;
        for (const auto& error : events->of<CallErrorResp>()) {
            codes.push_back(error->getError());
        }
        return codes;
    }
    std::shared_ptr<CallActionReq> action(CallAction what, const std::shared_ptr<Call>& call,
                                          Call::Participants participants = {}, bool video = false) {
        return std::make_shared<CallActionReq>(what, call, std::move(participants), video);
    }
};

} // namespace vantorel::test
