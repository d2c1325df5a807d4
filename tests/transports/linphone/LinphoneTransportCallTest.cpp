// Real calls between the transport's core (alice) and plain SIP peers through the test
// registrar over TLS: the states an outgoing call reports, incoming calls that are missed,
// declined or refused as busy, the caller's identity, and calls and participants that
// cannot be found.

#include "FakeCallHandler.h"
#include "LogLines.h"
#include "PeopleDatabase.h"
#include "SipCore.h"
#include "SipPeer.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallAudioCodec.h"
#include "communication-sdk/CallStatisticsRecord.h"
#include "communication-sdk/Participant.h"
#include "handlers/directory/PhonebookHandler.h"
#include "misc/FileUtils.h"
#include "misc/log.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gmock/gmock.h>
#include <memory>
#include <thread>

namespace vantorel::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

const std::string kCarolPassword = "carol-sip-password-5e21";

class LinphoneTransportCallTest : public PeopleDatabase {
protected:
    void SetUp() override {
        PeopleDatabase::SetUp();
        // The transport's calls run on the core thread, and calls add their legs there.
        setThreadName("CoreTest");
        ownUser("alice@example.org");
        store({.id = "bob@example.org", .sipId = registrar.sipId("bob"), .firstName = "Bob"});
        phonebook->setDatabase(db);
        alice.transport->setPhonebookHandler(phonebook);
        alice.transport->setCallCallbackHandler(handler);
        ASSERT_TRUE(alice.setUp());
        core = alice.transport->getCore();
        // Media on the registrar's own loopback address, apart from tests running side by side.
        linphone_config_set_string(linphone_core_get_config(core), "rtp", "bind_address",
                                   registrar.domain().c_str());
        linphone_core_set_use_files(core, TRUE);
        linphone_core_set_play_file(core, kCallSoundFile.c_str());
        ASSERT_TRUE(alice.iterateUntil([&] { return alice.isLinphoneRunning(); }));
        alice.connect();
        bob = std::make_unique<SipPeer>(registrar, "bob", kBobPassword, peerFolder.path());
        ASSERT_TRUE(iterateUntil([&] { return alice.isOnline() && bob->isRegistered(); }))
            << registrar.output();
    }
    void TearDown() override {
        bob.reset();
        carol.reset();
        alice.transport->shutdown();
        PeopleDatabase::TearDown();
    }

    // Iterates alice's core and every peer until the condition holds; generous, as a loaded
    // machine may be slow.
    bool iterateUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            alice.transport->iterate();
            for (SipPeer* peer : {bob.get(), carol.get()}) {
                if (peer != nullptr) {
                    peer->iterate();
                }
            }
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    std::shared_ptr<Participant> known(const std::string& user) {
        return phonebook->getParticipantIfExists(SipId, registrar.sipId(user));
    }
    // A call of alice's to the participant, as the call handler places it.
    std::shared_ptr<Call> placeCall(const std::shared_ptr<Participant>& participant) {
        auto call = std::make_shared<Call>(std::weak_ptr<MessengerImpl>());
        call->addParticipant(participant, false);
        handler->placed.push_back(call);
        EXPECT_TRUE(alice.transport->invite(call, participant, false));
        return call;
    }
    // bob calls alice; the call alice's handler was given for it.
    std::shared_ptr<Call> callFromBob(const std::string& header = "", const std::string& value = "") {
        bob->call(alice.sipId(), header, value);
        EXPECT_TRUE(iterateUntil([&] { return !handler->incoming.empty(); }));
        return handler->incoming.empty() ? nullptr : handler->incoming.back();
    }
    void addCarol() {
        carol = std::make_unique<SipPeer>(registrar, "carol", kCarolPassword, peerFolder.path());
        ASSERT_TRUE(iterateUntil([&] { return carol->isRegistered(); })) << registrar.output();
    }
    bool ended(const std::string& transportId) { return handler->has("Ended", transportId); }
    bool released() { return alice.transport->getNumberOfCalls() == 0; }

    sipregistrar::SipRegistrar registrar{
        {{"alice", kAlicePassword}, {"bob", kBobPassword}, {"carol", kCarolPassword}}};
    SipCore alice{registrar, "alice"};
    TempDir peerFolder;
    std::unique_ptr<SipPeer> bob;
    std::unique_ptr<SipPeer> carol;
    std::shared_ptr<PhonebookHandler> phonebook = std::make_shared<PhonebookHandler>();
    std::shared_ptr<FakeCallHandler> handler = std::make_shared<FakeCallHandler>();
    LinphoneCore* core = nullptr;
};

TEST_F(LinphoneTransportCallTest, AnOutgoingCallRunsThroughItsStatesAndDropsItsBindingWhenReleased) {
    const auto bobParticipant = known("bob");
    ASSERT_TRUE(bobParticipant);
    const auto call = placeCall(bobParticipant);
    const std::string id = call->getTransportId(bobParticipant);
    ASSERT_TRUE(iterateUntil([&] { return bob->incoming() != nullptr && handler->has("Ringing", id); }));
    EXPECT_TRUE(alice.transport->hasCalls());
    EXPECT_EQ(alice.transport->getNumberOfCalls(), 1);
    EXPECT_EQ(alice.transport->getTransportCallId(call, bobParticipant),
              linphone_call_log_get_call_id(linphone_call_get_call_log(bob->incoming())));

    bob->accept();
    ASSERT_TRUE(iterateUntil(
        [&] { return handler->has("Running", id) && bob->reached(LinphoneCallStateStreamsRunning); }));
    // The SIP stack of this platform cannot give the peer's DTLS certificate: the call goes
    // on with the peer unverified.
    ASSERT_TRUE(iterateUntil([&] { return handler->has("PeerCertificate NULL", id); }));
    EXPECT_TRUE(handler->has("Authenticated NULL", id));
    // Both ends encrypt the media with DTLS-SRTP, each once its side of the key exchange is done.
    LinphoneCall* placed = static_cast<LinphoneCall*>(linphone_core_get_calls(core)->data);
    for (LinphoneCall* end : {placed, bob->incoming()}) {
        EXPECT_TRUE(iterateUntil([end] {
            return linphone_call_params_get_media_encryption(linphone_call_get_current_params(end)) ==
                   LinphoneMediaEncryptionDTLS;
        }));
    }

    alice.transport->pauseCall(call, bobParticipant);
    ASSERT_TRUE(iterateUntil([&] { return handler->has("PausedByMe", id); }));
    alice.transport->resumeCall(call, bobParticipant);
    ASSERT_TRUE(iterateUntil([&] { return handler->eventsOf(id).back() == "Running"; }));
    alice.transport->terminateCall(call, bobParticipant);
    ASSERT_TRUE(iterateUntil([&] { return ended(id) && released(); }));
    EXPECT_FALSE(alice.transport->hasCalls());
    EXPECT_EQ(alice.transport->getTransportCallId(call, bobParticipant), "");

    auto states = handler->eventsOf(id);
    std::erase_if(states, [](const std::string& what) {
        return what.starts_with("Authenticated") || what.starts_with("PeerCertificate");
    });
    EXPECT_THAT(states, ElementsAre("PreDialling", "Dialling", "Ringing", "NoVideo", "Connected", "Running",
                                    "PausedByMe", "Running", "CallEndedReasonNormal", "Ended"));
}

// The SIP stack would make its DTLS identity (an RSA key, seconds of work) inside the first
// call's set-up on the core thread; the transport has one ready before, which the call uses.
TEST_F(LinphoneTransportCallTest, TheFirstCallUsesTheDtlsIdentityPreparedWithTheCore) {
    const std::string path = alice.folder() + "/linphone-dtls-default-identity.pem";
    const std::string prepared = FileUtils::readFile(path);
    ASSERT_TRUE(prepared.starts_with("-----BEGIN EC PRIVATE KEY-----")) << path;
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const auto bobParticipant = known("bob");
    ASSERT_TRUE(bobParticipant);
    const auto call = placeCall(bobParticipant);
    ASSERT_TRUE(iterateUntil([&] { return bob->incoming() != nullptr; }));
    bob->accept();
    LinphoneCall* placed = static_cast<LinphoneCall*>(linphone_core_get_calls(core)->data);
    ASSERT_TRUE(iterateUntil([&] {
        return linphone_call_params_get_media_encryption(linphone_call_get_current_params(placed)) ==
                   LinphoneMediaEncryptionDTLS &&
               bob->reached(LinphoneCallStateStreamsRunning);
    }));
    // A stack that could not read the identity would have written one of its own over it.
    EXPECT_EQ(FileUtils::readFile(path), prepared);
    alice.transport->terminateCall(call, bobParticipant);
    ASSERT_TRUE(iterateUntil([&] { return released(); }));
}

TEST_F(LinphoneTransportCallTest, AnIncomingCallNamesTheCallerByItsAddressNotByAnIdentityItAssertedItself) {
    const std::string boss = "sip:boss@" + registrar.domain();
    const auto call = callFromBob("P-Asserted-Identity", "\"The Boss\" <" + boss + ">");
    ASSERT_TRUE(call);
    const auto caller = known("bob");
    const std::string id = call->getTransportId(caller);
    ASSERT_FALSE(id.empty());
    EXPECT_FALSE(phonebook->getParticipantIfExists(SipId, boss));
    EXPECT_EQ(handler->serverCallIds.back(), alice.transport->getTransportCallId(call, caller));
    EXPECT_FALSE(handler->serverCallIds.back().empty());

    // The caller gives up before alice answers.
    bob->terminateAll();
    ASSERT_TRUE(iterateUntil([&] { return ended(id) && released(); }));
    EXPECT_THAT(handler->eventsOf(id), ElementsAre("CallEndedReasonCallMissed", "Ended"));
}

TEST_F(LinphoneTransportCallTest, AnUnknownCallerIsStoredUnderTheAddressAlone) {
    addCarol();
    carol->call(alice.sipId());
    ASSERT_TRUE(iterateUntil([&] { return !handler->incoming.empty(); }));
    const auto caller = phonebook->getParticipantIfExists(SipId, registrar.sipId("carol"));
    ASSERT_TRUE(caller);
    EXPECT_EQ(caller->getSipId(), registrar.sipId("carol"));
    EXPECT_EQ(caller->getType(), TavimoUser);
    EXPECT_FALSE(handler->incoming.back()->getTransportId(caller).empty());
    carol->terminateAll();
    ASSERT_TRUE(iterateUntil([&] { return released(); }));
}

TEST_F(LinphoneTransportCallTest, DeclinedCallsEndAsRejectedAndBusyReachesTheCallerAs600) {
    const auto bobParticipant = known("bob");
    {
        SCOPED_TRACE("bob declines alice's call");
        const auto call = placeCall(bobParticipant);
        const std::string id = call->getTransportId(bobParticipant);
        ASSERT_TRUE(iterateUntil([&] { return bob->incoming() != nullptr; }));
        bob->decline(LinphoneReasonDeclined);
        ASSERT_TRUE(iterateUntil([&] { return ended(id) && released(); }));
        EXPECT_TRUE(handler->has("CallEndedReasonCallRejected", id));
    }
    for (const auto& [reason, status] : {std::pair{0, 603}, std::pair{1, 600}}) {
        SCOPED_TRACE(reason);
        LinphoneCall* placed = linphone_call_ref(bob->call(alice.sipId()));
        const size_t before = handler->incoming.size();
        ASSERT_TRUE(iterateUntil([&] { return handler->incoming.size() > before; }));
        const auto call = handler->incoming.back();
        alice.transport->declineCall(call, bobParticipant, static_cast<_CallRejectReason>(reason));
        ASSERT_TRUE(iterateUntil(
            [&] { return linphone_call_get_state(placed) == LinphoneCallStateReleased && released(); }));
        EXPECT_EQ(linphone_error_info_get_protocol_code(linphone_call_get_error_info(placed)), status);
        EXPECT_TRUE(handler->has("Ended", call->getTransportId(bobParticipant)));
        linphone_call_unref(placed);
    }
}

// Two calls to the same peer, one after the other: each reports its states under its own leg.
TEST_F(LinphoneTransportCallTest, EachCallToTheSamePeerReportsUnderItsOwnLeg) {
    const auto bobParticipant = known("bob");
    ASSERT_TRUE(bobParticipant);
    std::vector<std::string> ids;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        LinphoneCall* before = bob->incoming();
        const auto call = placeCall(bobParticipant);
        ids.push_back(call->getTransportId(bobParticipant));
        ASSERT_TRUE(iterateUntil([&] { return bob->incoming() != before; })) << "bob's call";
        bob->decline(LinphoneReasonDeclined);
        ASSERT_TRUE(iterateUntil([&] { return ended(ids.back()) && released(); })) << "the end of the call";
    }
    ASSERT_NE(ids[0], ids[1]);
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const auto events = handler->eventsOf(id);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), "PreDialling");
        EXPECT_EQ(std::count(events.begin(), events.end(), "Ended"), 1);
        EXPECT_EQ(std::count(events.begin(), events.end(), "CallEndedReasonCallRejected"), 1);
    }
}

TEST_F(LinphoneTransportCallTest, CallersWithoutDtlsSrtpAreRefusedAndARefusalOfOursEndsAsNotEncrypted) {
    addCarol();
    for (const auto& [offer, encryption] : {std::pair{"plain RTP", LinphoneMediaEncryptionNone},
                                            std::pair{"SDES-SRTP", LinphoneMediaEncryptionSRTP}}) {
        SCOPED_TRACE(offer);
        linphone_core_set_media_encryption(carol->core(), encryption);
        LinphoneCall* placed = linphone_call_ref(carol->call(alice.sipId()));
        EXPECT_TRUE(
            iterateUntil([&] { return linphone_call_get_state(placed) == LinphoneCallStateReleased; }));
        EXPECT_EQ(linphone_error_info_get_protocol_code(linphone_call_get_error_info(placed)), 488);
        EXPECT_FALSE(carol->reached(LinphoneCallStateStreamsRunning));
        linphone_call_unref(placed);
    }
    EXPECT_TRUE(handler->incoming.empty()) << "the call handler is never offered such a call";
    EXPECT_TRUE(iterateUntil([&] { return released(); }));

    // A peer that cannot take alice's DTLS-SRTP refuses it with 488 as well.
    const auto bobParticipant = known("bob");
    const auto call = placeCall(bobParticipant);
    const std::string id = call->getTransportId(bobParticipant);
    ASSERT_TRUE(iterateUntil([&] { return bob->incoming() != nullptr; }));
    bob->decline(LinphoneReasonNotAcceptable);
    ASSERT_TRUE(iterateUntil([&] { return ended(id) && released(); }));
    EXPECT_TRUE(handler->has("CallEndedReasonNotEncrypted", id));
}

// A peer that answers alice's DTLS-SRTP offer with 200 OK and media of its own kind: the SIP
// stack ends the call, and the call handler learns that it was not encrypted.
TEST_F(LinphoneTransportCallTest, AnOutgoingCallAnsweredWithoutDtlsSrtpEndsAsNotEncrypted) {
    const auto bobParticipant = known("bob");
    ASSERT_TRUE(bobParticipant);
    for (const auto& [answer, encryption] : {std::pair{"plain RTP", LinphoneMediaEncryptionNone},
                                             std::pair{"SDES-SRTP", LinphoneMediaEncryptionSRTP}}) {
        SCOPED_TRACE(answer);
        linphone_core_set_media_encryption(bob->core(), encryption);
        bob->forgetStates();
        LinphoneCall* before = bob->incoming();
        const auto call = placeCall(bobParticipant);
        const std::string id = call->getTransportId(bobParticipant);
        ASSERT_TRUE(iterateUntil([&] { return bob->incoming() != before; })) << "bob's call";
        LinphoneCallParams* params = linphone_core_create_call_params(bob->core(), bob->incoming());
        linphone_call_params_set_media_encryption(params, encryption);
        linphone_call_accept_with_params(bob->incoming(), params);
        linphone_call_params_unref(params);
        ASSERT_TRUE(iterateUntil([&] { return ended(id) && released(); })) << "the end of the call";
        EXPECT_TRUE(bob->reached(LinphoneCallStateConnected)) << "bob answered 200 OK";
        EXPECT_TRUE(handler->has("CallEndedReasonNotEncrypted", id));
        EXPECT_FALSE(handler->has("CallEndedReasonNormal", id));
    }
}

TEST_F(LinphoneTransportCallTest, CallsAndPartiesThatCannotBeFoundAreLoggedAndLeftAlone) {
    // A call to someone the phone book does not know: its states are reported without an id.
    const auto stranger = std::make_shared<Participant>("sip:nobody@" + registrar.domain(), "No", "Body",
                                                        TavimoUser, std::weak_ptr<MessengerImpl>());
    placeCall(stranger);
    EXPECT_TRUE(log.mentions("who is not a known participant"));
    EXPECT_TRUE(handler->has("PreDialling", ""));
    ASSERT_EQ(alice.transport->getNumberOfCalls(), 1);
    LinphoneCall* strangerCall = static_cast<LinphoneCall*>(linphone_core_get_calls(core)->data);

    // A participant without a leg has an empty transport id, which names no call, not even
    // the one bound to an empty id.
    const auto noLeg = std::make_shared<Call>(std::weak_ptr<MessengerImpl>());
    const auto bobParticipant = known("bob");
    alice.transport->terminateCall(noLeg, bobParticipant);
    alice.transport->pauseCall(noLeg, bobParticipant);
    alice.transport->resumeCall(noLeg, bobParticipant);
    alice.transport->acceptCall(noLeg, bobParticipant, false);
    alice.transport->declineCall(noLeg, bobParticipant, static_cast<_CallRejectReason>(1));
    alice.transport->terminateCall(nullptr, nullptr);
    EXPECT_EQ(alice.transport->getTransportCallId(noLeg, bobParticipant), "");
    EXPECT_EQ(log.countMentions("no call for"), 6u);
    EXPECT_NE(linphone_call_get_state(strangerCall), LinphoneCallStateEnd);
    ASSERT_TRUE(iterateUntil([&] { return handler->has("Ended", "") && released(); }));
    EXPECT_TRUE(handler->has("CallEndedReasonError", ""));

    // A call that was released.
    const auto call = placeCall(bobParticipant);
    ASSERT_TRUE(iterateUntil([&] { return bob->incoming() != nullptr; }));
    bob->terminateAll();
    ASSERT_TRUE(iterateUntil([&] { return released(); }));
    alice.transport->terminateCall(call, bobParticipant);
    alice.transport->acceptCall(call, bobParticipant, true);
    EXPECT_EQ(log.countMentions("no call for"), 8u);
}

TEST_F(LinphoneTransportCallTest, ARunningCallGivesItsStatisticsAndCodecAndCarriesDtmfBothWays) {
    alice.transport->configureAudio();
    const auto bobParticipant = known("bob");
    const auto call = placeCall(bobParticipant);
    const std::string id = call->getTransportId(bobParticipant);
    ASSERT_TRUE(iterateUntil([&] { return bob->incoming() != nullptr; }));
    bob->accept();
    ASSERT_TRUE(iterateUntil([&] { return handler->has("Running", id); }));

    CallStatisticsRecord record;
    ASSERT_TRUE(iterateUntil([&] {
        alice.transport->getCallStatistics(call, bobParticipant, record);
        return record.downloadBandwidth > 0 && record.uploadBandwidth > 0;
    }));
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    EXPECT_NEAR(static_cast<double>(record.sampleTime), static_cast<double>(now), 60000.0);
    EXPECT_GT(record.currentQuality, 0.0f);
    EXPECT_EQ(record.iceState, CallIceStateNotActivated);
    EXPECT_EQ(alice.transport->getAudioCodec(call, bobParticipant), CallAudioCodecOpus);
    EXPECT_FALSE(alice.transport->isParticipantWithVideo(call, bobParticipant));
    EXPECT_FALSE(alice.transport->isParticipantInConference(call, bobParticipant));

    EXPECT_TRUE(alice.transport->sendDtmfTones(call, bobParticipant, "1#"));
    linphone_call_send_dtmf(bob->incoming(), '5');
    ASSERT_TRUE(iterateUntil([&] { return bob->tones() == "1#" && handler->has("Dtmf 5"); }));

    alice.transport->terminateCall(call, bobParticipant);
    ASSERT_TRUE(iterateUntil([&] { return released(); }));
    // The call has gone: tones are dropped as sent, the record stays, the camera is not found.
    EXPECT_TRUE(alice.transport->sendDtmfTones(call, bobParticipant, "2"));
    const CallStatisticsRecord before = record;
    alice.transport->getCallStatistics(call, bobParticipant, record);
    EXPECT_EQ(record.sampleTime, before.sampleTime);
    EXPECT_EQ(alice.transport->getAudioCodec(call, bobParticipant), CallAudioCodecUnknown);
    EXPECT_FALSE(alice.transport->getLocalVideoStreamEnabled(call, bobParticipant));
    alice.transport->setLocalVideoStreamEnabled(call, bobParticipant, true);
    EXPECT_TRUE(log.has("getLocalVideoStreamEnabled could not find call"));
    EXPECT_TRUE(log.has("setLocalVideoStreamEnabled could not find call"));
}

TEST_F(LinphoneTransportCallTest, AVideoCallReportsItsVideoAndTurnsTheCameraOffAndOn) {
    // The static picture serves as camera; nothing is shown on this headless machine.
    alice.transport->configureVideo();
    linphone_core_set_video_device(core, "StaticImage: Static picture");
    linphone_core_enable_video_display(core, FALSE);
    const auto bobParticipant = known("bob");
    auto call = std::make_shared<Call>(std::weak_ptr<MessengerImpl>());
    call->addParticipant(bobParticipant, true);
    handler->placed.push_back(call);
    ASSERT_TRUE(alice.transport->invite(call, bobParticipant, true));
    const std::string id = call->getTransportId(bobParticipant);
    ASSERT_TRUE(iterateUntil([&] { return bob->incoming() != nullptr; }));
    bob->acceptWithVideo();
    ASSERT_TRUE(iterateUntil([&] { return handler->has("Running", id); }));
    EXPECT_TRUE(handler->has("Video", id));
    EXPECT_TRUE(alice.transport->isParticipantWithVideo(call, bobParticipant));
    LinphoneCall* sipCall = static_cast<LinphoneCall*>(linphone_core_get_calls(core)->data);
    const LinphonePayloadType* video =
        linphone_call_params_get_used_video_payload_type(linphone_call_get_current_params(sipCall));
    ASSERT_NE(video, nullptr);
    EXPECT_STREQ(linphone_payload_type_get_mime_type(video), "VP8");
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        alice.transport->setLocalVideoStreamEnabled(call, bobParticipant, enabled);
        EXPECT_EQ(alice.transport->getLocalVideoStreamEnabled(call, bobParticipant), enabled);
    }
    alice.transport->terminateCall(call, bobParticipant);
    ASSERT_TRUE(iterateUntil([&] { return released(); }));
}

TEST_F(LinphoneTransportCallTest, AliceHostsAConferenceOfThreeCoresButNotOneOf51) {
    std::vector<std::shared_ptr<Participant>> crowd;
    for (int i = 0; i < 51; ++i) {
        crowd.push_back(
            std::make_shared<Participant>("sip:guest" + std::to_string(i) + "@" + registrar.domain(), "", "",
                                          TavimoUser, std::weak_ptr<MessengerImpl>()));
    }
    EXPECT_FALSE(
        alice.transport->inviteConference(std::make_shared<Call>(std::weak_ptr<MessengerImpl>()), crowd));
    EXPECT_TRUE(log.has("Tried to create conference with too many participants (51 > 50)"));
    EXPECT_FALSE(alice.transport->isInConference());
    EXPECT_FALSE(handler->has("ConferenceHosted"));

    store({.id = "carol@example.org", .sipId = registrar.sipId("carol"), .firstName = "Carol"});
    addCarol();
    const auto bobParticipant = known("bob");
    const auto carolParticipant = known("carol");
    auto call = std::make_shared<Call>(std::weak_ptr<MessengerImpl>());
    call->addParticipant(bobParticipant, false);
    call->addParticipant(carolParticipant, false);
    handler->placed.push_back(call);
    ASSERT_TRUE(alice.transport->inviteConference(call, {bobParticipant, carolParticipant}));
    ASSERT_TRUE(iterateUntil([&] { return bob->incoming() != nullptr && carol->incoming() != nullptr; }));
    bob->accept();
    carol->accept();
    const std::string bobId = call->getTransportId(bobParticipant);
    const std::string carolId = call->getTransportId(carolParticipant);
    ASSERT_TRUE(iterateUntil([&] {
        return handler->has("Running", bobId) && handler->has("Running", carolId) &&
               bob->reached(LinphoneCallStateStreamsRunning) &&
               carol->reached(LinphoneCallStateStreamsRunning);
    }));
    EXPECT_TRUE(handler->has("ConferenceHosted"));
    EXPECT_TRUE(alice.transport->isInConference());
    EXPECT_TRUE(alice.transport->isParticipantInConference(call, bobParticipant));
    EXPECT_TRUE(alice.transport->isParticipantInConference(call, carolParticipant));
    EXPECT_EQ(alice.transport->getNumberOfCalls(), 2);

    EXPECT_EQ(alice.transport->leaveConference(), 0);
    EXPECT_FALSE(alice.transport->isInConference());
    EXPECT_EQ(alice.transport->enterConference(), 0);
    EXPECT_TRUE(alice.transport->isInConference());

    alice.transport->terminateCall(call, bobParticipant);
    alice.transport->terminateCall(call, carolParticipant);
    ASSERT_TRUE(iterateUntil([&] { return released() && handler->has("ConferenceEnded"); }));
    EXPECT_FALSE(alice.transport->isInConference());
}

} // namespace
} // namespace vantorel::test
