#pragma once

// A call handler that records what the SIP transport reports, hands out new calls for
// incoming ones and answers the transport id of the calls the test placed. Header-only, so
// that the benchmarks can use it too.

#include "communication-sdk/Call.h"
#include "communication-sdk/Participant.h"
#include "handlers/calls/CallCallbackHandler.h"
#include "messenger/MessengerImpl.h"
#include "misc/enumNames.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vantorel::test {

class FakeCallHandler : public CallCallbackHandler {
public:
    struct Event {
        std::string what;
        std::string transportId;
    };

    void onCallStatusChanged(std::string transportId, CallState state) override {
        record(callStateToString(state), transportId);
    }
    void onCallRinging(std::string transportId) override { record("Ringing", transportId); }
    void onIncomingCall(std::shared_ptr<Call> call, std::string serverCallId) override {
        incoming.push_back(call);
        serverCallIds.push_back(serverCallId);
        record("IncomingCall", "");
    }
    void onCallAuthenticated(std::string transportId, std::string token) override {
        record("Authenticated " + token, transportId);
    }
    void onDtlsPeerCertificate(std::string transportId, std::string certificatePem) override {
        record("PeerCertificate " + certificatePem, transportId);
    }
    void updateCallEndedReason(std::string transportId, CallEndedReason reason) override {
        record(callEndedReasonToString(reason), transportId);
    }
    std::shared_ptr<Call> createCall() override {
        return std::make_shared<Call>(std::weak_ptr<MessengerImpl>());
    }
    void setCallHasVideo(std::string transportId, bool video) override {
        record(video ? "Video" : "NoVideo", transportId);
    }
    AudioSettings getAudioSettings() override { return static_cast<AudioSettings>(0); }
    void onDeviceListUpdated() override {}
    void onActiveDeviceUpdated() override {}
    void onConferenceStarted(bool hosting) override {
        record(hosting ? "ConferenceHosted" : "ConferenceJoined", "");
    }
    void onConferenceEnded() override { record("ConferenceEnded", ""); }
    void onConferenceStateChanged(std::string transportId,
                                  std::vector<std::shared_ptr<Participant>>) override {
        record("ConferenceChanged", transportId);
    }
    void onConferenceStateChangedForMe(std::string transportId, bool added) override {
        record(added ? "MeAdded" : "MeRemoved", transportId);
    }
    // The participant's leg of the earliest call that the test placed and the transport has
    // not named yet: the transport asks once for each call it places, as the call handler
    // gives it the leg that is not yet under way.
    std::string getTransportIdForParticipant(std::shared_ptr<Participant> participant) override {
        for (const auto& call : placed) {
            const std::string id = call->getTransportId(participant);
            if (!id.empty() && named_.insert(id).second) {
                return id;
            }
        }
        return {};
    }
    void onDtmfReceived(char digit) override { record(std::string("Dtmf ") + digit, ""); }
    bool isCongestionDetectionEnabled() override { return false; }

    // What was reported for the transport id, in order.
    std::vector<std::string> eventsOf(const std::string& transportId) const {
        std::vector<std::string> found;
        for (const Event& event : events) {
            if (event.transportId == transportId) {
                found.push_back(event.what);
            }
        }
        return found;
    }
    bool has(const std::string& what, const std::string& transportId) const {
        return std::any_of(events.begin(), events.end(), [&](const Event& event) {
            return event.what == what && event.transportId == transportId;
        });
    }
    bool has(const std::string& what) const {
        return std::any_of(events.begin(), events.end(),
                           [&](const Event& event) { return event.what == what; });
    }

    std::vector<std::shared_ptr<Call>> placed;
    std::vector<std::shared_ptr<Call>> incoming;
    std::vector<std::string> serverCallIds;
    std::vector<Event> events;

private:
    void record(std::string what, std::string transportId) {
        events.push_back({std::move(what), std::move(transportId)});
    }

    std::set<std::string> named_;
};

} // namespace vantorel::test
