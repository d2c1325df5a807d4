// The facade's call control, media setting and device methods. The call-control methods
// log their call by identifiers only; the line is written before the engine is asked, so it
// is there even when the engine refuses.

#include "communication-sdk/Messenger.h"
#include "messenger/MessengerImpl.h"
#include "messenger/MessengerLogNames.h"
#include "misc/log.h"

namespace vantorel {

using messengerlog::callId;
using messengerlog::sipId;

// A missing participant is logged as "doCall()" and still passed on as null, so the engine decides
// what such a call means.
void Messenger::doCall(std::shared_ptr<Participant> participant, bool video) {
    if (participant) {
        VLOG_INFO("doCall(%s)", sipId(participant).c_str());
    } else {
        VLOG_INFO("doCall()");
    }
    engine().doCall(std::move(participant), video);
}

// The identifiers are read before the moves below, since a moved-from shared_ptr is null and the
// log would have no call to name.
void Messenger::doCall(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant, bool video) {
    if (participant) {
        VLOG_INFO("doCall(%s, %s)", callId(call).c_str(), sipId(participant).c_str());
    } else {
        VLOG_INFO("doCall(%s)", callId(call).c_str());
    }
    engine().doCall(std::move(call), std::move(participant), video);
}

void Messenger::doCall(std::shared_ptr<Call> call, std::vector<std::shared_ptr<Participant>> participants,
                       bool video) {
    // Logged at verbose level 1 with the number of participants, not their ids. The cast is there
    // because %lu expects an unsigned long and size_t can be wider, as on 64-bit Windows.
    VLOG(1, "doCall(%s, %lu new participants)", callId(call).c_str(),
         static_cast<unsigned long>(participants.size()));
    engine().doCall(std::move(call), participants, video);
}

// There is no call to name in this overload, and its line gives neither ids nor the number of
// participants.
void Messenger::doCall(std::vector<std::shared_ptr<Participant>> participants) {
    VLOG_INFO("doCall with participantList");
    engine().doCall(participants);
}

void Messenger::doAnswer(std::shared_ptr<Call> call, bool video) {
    VLOG_INFO("doAnswer(%s)", callId(call).c_str());
    engine().doAnswer(std::move(call), video);
}

void Messenger::doReject(std::shared_ptr<Call> call, _CallRejectReason reason) {
    // The reason appears in the log as its number, since %d takes an int; the engine gets the
    // typed value.
    VLOG_INFO("doReject(%s, %d)", callId(call).c_str(), static_cast<int>(reason));
    engine().doReject(std::move(call), reason);
}

namespace {

// "name(call, participant)", or "name(call)" without a participant.
void logCallAndParticipant(const char* name, const std::shared_ptr<Call>& call,
                           const std::shared_ptr<Participant>& participant) {
    // Both pointers come by reference, so the calling method still holds them and can move them to
    // the engine afterwards. The name is a literal that has to be kept equal to the method's name
    // by hand.
    if (participant) {
        VLOG_INFO("%s(%s, %s)", name, callId(call).c_str(), sipId(participant).c_str());
    } else {
        VLOG_INFO("%s(%s)", name, callId(call).c_str());
    }
}

} // namespace

// Without a participant the line reads "doHangup(id)" and the engine gets the null pointer as it
// is; the facade does not turn it into anything else.
void Messenger::doHangup(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant) {
    logCallAndParticipant("doHangup", call, participant);
    engine().doHangup(std::move(call), std::move(participant));
}

void Messenger::doPause(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant) {
    logCallAndParticipant("doPause", call, participant);
    engine().doPause(std::move(call), std::move(participant));
}

// Takes the same arguments as doPause and logs through the same helper, so the two lines can be
// matched by their ids.
void Messenger::doResume(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant) {
    logCallAndParticipant("doResume", call, participant);
    engine().doResume(std::move(call), std::move(participant));
}

// Takes one call and returns nothing, in contrast to mergeCalls, which names two calls and returns
// the engine's string.
void Messenger::doMerge(std::shared_ptr<Call> call) {
    VLOG_INFO("doMerge(%s)", callId(call).c_str());
    engine().doMerge(std::move(call));
}

std::string Messenger::mergeCalls(std::shared_ptr<Call> first, std::shared_ptr<Call> second) {
    // Both ids are read before either pointer is moved, and the log shows them in the order the
    // engine gets them.
    VLOG_INFO("mergeCalls(%s, %s)", callId(first).c_str(), callId(second).c_str());
    return engine().mergeCalls(std::move(first), std::move(second));
}

// Writes no line of its own, so the facade's log shows a doCall but not a participant added here.
void Messenger::addParticipant(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant,
                               bool video) {
    engine().addParticipant(std::move(call), std::move(participant), video);
}

// The list is not checked here, so an empty one reaches the engine as well.
void Messenger::addParticipants(std::shared_ptr<Call> call,
                                std::vector<std::shared_ptr<Participant>> participants, bool video) {
    engine().addParticipants(std::move(call), participants, video);
}

// The callback is moved on rather than copied, and the string returned is the engine's, unchanged.
std::string Messenger::getParticipantCallStatus(std::shared_ptr<Participant> participant,
                                                ResultCallback callback) {
    return engine().getParticipantCallStatus(std::move(participant), std::move(callback));
}

std::string Messenger::getCoreCallStatus(ResultCallback callback) {
    return engine().getCoreCallStatus(std::move(callback));
}

std::string Messenger::getNumberOfCalls(ResultCallback callback) {
    return engine().getNumberOfCalls(std::move(callback));
}

// Zero and negative intervals are not filtered here; the engine sees the number as given.
std::string Messenger::getCallStatistics(std::shared_ptr<Call> call, std::int32_t intervalSeconds,
                                         ResultCallback callback) {
    return engine().getCallStatistics(std::move(call), intervalSeconds, std::move(callback));
}

// Accepts any 32-bit number, so a value that is no known state is left to the engine.
std::string Messenger::callStateToString(std::int32_t state) {
    return engine().callStateToString(state);
}

// With no callback and no return value, a caller that wants to know the outcome has to ask
// getMicrophone.
void Messenger::setMicrophone(MicrophoneState state) {
    engine().setMicrophone(state);
}

std::string Messenger::getMicrophone(ResultCallback callback) {
    return engine().getMicrophone(std::move(callback));
}

void Messenger::setSpeaker(SpeakerState state) {
    engine().setSpeaker(state);
}

std::string Messenger::getSpeaker(ResultCallback callback) {
    return engine().getSpeaker(std::move(callback));
}

// Both overrides go to the engine in one call, so a caller that changes one also passes a value
// for the other.
std::string Messenger::setTunnelSettings(TunnelModeOverride mode, TunnelSipOverride sip,
                                         ResultCallback callback) {
    return engine().setTunnelSettings(mode, sip, std::move(callback));
}

std::string Messenger::getTunnelSettings(ResultCallback callback) {
    return engine().getTunnelSettings(std::move(callback));
}

std::string Messenger::getIceSetting(ResultCallback callback) {
    return engine().getIceSetting(std::move(callback));
}

// The settings come by value, so assigning to the caller's object afterwards does not alter what
// was passed.
std::string Messenger::setAudioSettings(AudioSettings settings, ResultCallback callback) {
    return engine().setAudioSettings(settings, std::move(callback));
}

std::string Messenger::getAudioSettings(ResultCallback callback) {
    return engine().getAudioSettings(std::move(callback));
}

// Unlike the settings above, this passes a shared pointer: no copy of the resources is made here,
// and a null pointer is not filtered out.
void Messenger::setAudioResources(std::shared_ptr<AudioResources> resources) {
    engine().setAudioResources(std::move(resources));
}

void Messenger::setNetworkSimulatorParams(std::shared_ptr<NetworkSimulatorParams> parameters) {
    engine().setNetworkSimulatorParams(std::move(parameters));
}

void Messenger::setRecordFilePath(std::string path) {
    engine().setRecordFilePath(path);
}

std::string Messenger::getVideoStatus(ResultCallback callback) {
    return engine().getVideoStatus(std::move(callback));
}

std::string Messenger::reloadVideoDevices(ResultCallback callback) {
    return engine().reloadVideoDevices(std::move(callback));
}

std::string Messenger::setActiveVideoDevice(std::shared_ptr<VideoDevice> device, ResultCallback callback) {
    return engine().setActiveVideoDevice(std::move(device), std::move(callback));
}

std::string Messenger::getVideoSizes(ResultCallback callback) {
    return engine().getVideoSizes(std::move(callback));
}

std::string Messenger::setVideoSize(std::shared_ptr<VideoSize> size, ResultCallback callback) {
    return engine().setVideoSize(std::move(size), std::move(callback));
}

std::string Messenger::getVideoSize(ResultCallback callback) {
    return engine().getVideoSize(std::move(callback));
}

std::string Messenger::getAudioStatus(ResultCallback callback) {
    return engine().getAudioStatus(std::move(callback));
}

std::string Messenger::reloadAudioDevices(ResultCallback callback) {
    return engine().reloadAudioDevices(std::move(callback));
}

std::string Messenger::setActiveAudioDevice(std::shared_ptr<AudioDevice> device, ResultCallback callback) {
    return engine().setActiveAudioDevice(std::move(device), std::move(callback));
}

// Playback comes first and recording second. Both have the same type, so a swap compiles
// unnoticed.
std::string Messenger::setActiveAudioDevices(std::shared_ptr<AudioDevice> playback,
                                             std::shared_ptr<AudioDevice> recording,
                                             ResultCallback callback) {
    return engine().setActiveAudioDevices(std::move(playback), std::move(recording), std::move(callback));
}

// The facade takes no ownership of the views and cannot check what they point to. The received
// view comes first and the preview second; as both are void*, a swap compiles.
std::string Messenger::startVideoViews(void* receivedView, void* previewView, ResultCallback callback) {
    return engine().startVideoViews(receivedView, previewView, std::move(callback));
}

std::string Messenger::setVideoCamera(std::int32_t camera, ResultCallback callback) {
    return engine().setVideoCamera(camera, std::move(callback));
}

// Passes no camera number, which leaves the choice to the engine; the overload above names one.
std::string Messenger::setVideoCamera(ResultCallback callback) {
    return engine().setVideoCamera(std::move(callback));
}

std::string Messenger::getVideoCamera(ResultCallback callback) {
    return engine().getVideoCamera(std::move(callback));
}

// The number goes on without a check or conversion, so its unit and range are those of the engine.
std::string Messenger::setVideoOrientation(std::int32_t orientation, ResultCallback callback) {
    return engine().setVideoOrientation(orientation, std::move(callback));
}

std::string Messenger::getVideoOrientation(ResultCallback callback) {
    return engine().getVideoOrientation(std::move(callback));
}

// The flag serves both directions, true to enable and false to disable. A null call or participant
// passes through unchecked.
std::string Messenger::setVideoStreamEnabled(std::shared_ptr<Call> call,
                                             std::shared_ptr<Participant> participant, bool enabled,
                                             ResultCallback callback) {
    return engine().setVideoStreamEnabled(std::move(call), std::move(participant), enabled,
                                          std::move(callback));
}

std::string Messenger::getVideoStreamEnabled(std::shared_ptr<Call> call,
                                             std::shared_ptr<Participant> participant,
                                             ResultCallback callback) {
    return engine().getVideoStreamEnabled(std::move(call), std::move(participant), std::move(callback));
}

std::string Messenger::setVideoStaticImage(std::string imagePath, ResultCallback callback) {
    return engine().setVideoStaticImage(imagePath, std::move(callback));
}

// Nothing is logged here: a line with the tones would put the digits a user keys in, such as a PIN
// for a voice menu, into the log and break the rule of identifiers only.
std::string Messenger::sendDtmfTones(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant,
                                     std::string tones, ResultCallback callback) {
    return engine().sendDtmfTones(std::move(call), std::move(participant), tones, std::move(callback));
}

} // namespace vantorel
