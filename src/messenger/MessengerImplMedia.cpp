// The engine's media operations (microphone, speaker, video views, camera, orientation,
// outgoing video, static picture, network simulator, recording file), posted to the core
// thread where the call handler applies them, and the call history, read and cleared on the
// caller's thread.

#include "messenger/MessengerImpl.h"

#include "communication-sdk/CallHistory.h"
#include "communication-sdk/FavoriteCallHistory.h"
#include "communication-sdk/MediaRequests.h"
#include "db/Database.h"

#include <utility>

namespace vantorel {

// Turns each media call into a request object and posts it to the core thread, so the call returns
// before the change has been applied. Operations with a callback also return the string that
// postToCore gives them; the plain setters return nothing. The audio, network simulator and
// recording calls first check that the database is open, while the video calls leave that check
// out. The call history works differently: it reads or deletes rows directly, so the caller waits
// for the database.
void MessengerImpl::setMicrophone(MicrophoneState state) {
    checkDatabaseOpen("void MessengerImpl::setMicrophone(MicrophoneState)", __LINE__);
    postToCore(std::make_shared<SetMicrophoneReq>(state));
}

// The state is not known when this returns: the string comes from posting the request, and the
// answer is left to the callback.
std::string MessengerImpl::getMicrophone(ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getMicrophone(ResultCallback)", __LINE__);
    return postToCore(std::make_shared<GetMicrophoneReq>(), std::move(callback));
}

void MessengerImpl::setSpeaker(SpeakerState state) {
    // The check comes before the post, so that nothing reaches the core thread when the database
    // is not open.
    checkDatabaseOpen("void MessengerImpl::setSpeaker(SpeakerState)", __LINE__);
    postToCore(std::make_shared<SetSpeakerReq>(state));
}

std::string MessengerImpl::getSpeaker(ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getSpeaker(ResultCallback)", __LINE__);
    return postToCore(std::make_shared<GetSpeakerReq>(), std::move(callback));
}

// ---- Video: no guard, the views and cameras exist before any database ----

std::string MessengerImpl::startVideoViews(void* receivedView, void* previewView, ResultCallback callback) {
    // The two views are passed on as bare pointers and nothing here takes ownership, so the caller
    // has to keep them valid while they are in use.
    return postToCore(std::make_shared<StartVideoViewsReq>(receivedView, previewView), std::move(callback));
}

std::string MessengerImpl::setVideoCamera(std::int32_t camera, ResultCallback callback) {
    return postToCore(std::make_shared<SetVideoCameraReq>(camera), std::move(callback));
}

// Posts the same request type as the overload above but without a camera number, which leaves the
// choice to the code that handles it.
std::string MessengerImpl::setVideoCamera(ResultCallback callback) {
    return postToCore(std::make_shared<SetVideoCameraReq>(), std::move(callback));
}

std::string MessengerImpl::getVideoCamera(ResultCallback callback) {
    return postToCore(std::make_shared<GetVideoCameraReq>(), std::move(callback));
}

std::string MessengerImpl::setVideoOrientation(std::int32_t orientation, ResultCallback callback) {
    return postToCore(std::make_shared<SetVideoOrientationReq>(orientation), std::move(callback));
}

std::string MessengerImpl::getVideoOrientation(ResultCallback callback) {
    return postToCore(std::make_shared<GetVideoOrientationReq>(), std::move(callback));
}

std::string MessengerImpl::setVideoStreamEnabled(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant,
                                                 bool enabled, ResultCallback callback) {
    // Call and participant are moved into the request, which shares ownership of them until it has
    // been handled. Neither is checked for null here.
    return postToCore(std::make_shared<SetVideoStreamEnabledReq>(std::move(call), std::move(participant), enabled),
                      std::move(callback));
}

std::string MessengerImpl::getVideoStreamEnabled(std::shared_ptr<Call> call, std::shared_ptr<Participant> participant,
                                                 ResultCallback callback) {
    return postToCore(std::make_shared<GetVideoStreamEnabledReq>(std::move(call), std::move(participant)),
                      std::move(callback));
}

std::string MessengerImpl::setVideoStaticImage(const std::string& imagePath, ResultCallback callback) {
    return postToCore(std::make_shared<SetVideoStaticImageReq>(imagePath), std::move(callback));
}

void MessengerImpl::setNetworkSimulatorParams(std::shared_ptr<NetworkSimulatorParams> parameters) {
    checkDatabaseOpen("void MessengerImpl::setNetworkSimulatorParams(std::shared_ptr<NetworkSimulatorParams>)",
                      __LINE__);
    // No callback is taken, so the caller gets no word of when the parameters take effect.
    postToCore(std::make_shared<SetNetworkSimulatorParamsReq>(std::move(parameters)));
}

void MessengerImpl::setRecordFilePath(const std::string& path) {
    checkDatabaseOpen("void MessengerImpl::setRecordFilePath(const std::string&)", __LINE__);
    postToCore(std::make_shared<SetRecordFilePathReq>(path));
}

// ---- Call history ----

std::shared_ptr<CallHistory> MessengerImpl::getCallHistory(std::int32_t count) {
    checkDatabaseOpen("std::shared_ptr<CallHistory> MessengerImpl::getCallHistory(int32_t)", __LINE__);
    // Each call makes a new history object with its own position, so two callers do not disturb
    // each other's paging.
    auto history = std::make_shared<CallHistory>(getMainDatabase(), underLock(mPhonebookHandler));
    // Loads the first entries before returning; the caller can ask the same object for more later.
    history->loadMore(count);
    return history;
}

std::shared_ptr<CallHistory> MessengerImpl::getCallHistory(std::shared_ptr<Participant> participant,
                                                           std::int32_t count) {
    checkDatabaseOpen("std::shared_ptr<CallHistory> MessengerImpl::getCallHistory(std::shared_ptr<Participant>, "
                      "int32_t)",
                      __LINE__);
    auto history = std::make_shared<CallHistory>(getMainDatabase(), underLock(mPhonebookHandler));
    // The participant narrows this load only as an argument; it is not given to the constructor
    // above.
    history->loadMore(participant, count);
    return history;
}

std::shared_ptr<FavoriteCallHistory> MessengerImpl::getFavoriteCallHistory(std::int32_t count) {
    checkDatabaseOpen("std::shared_ptr<FavoriteCallHistory> MessengerImpl::getFavoriteCallHistory(int32_t)",
                      __LINE__);
    // Takes the engine itself instead of the phone book. shared_from_this requires that the engine
    // is owned by a shared_ptr, otherwise it throws.
    auto history = std::make_shared<FavoriteCallHistory>(getMainDatabase(), shared_from_this());
    history->loadMore(count);
    return history;
}

void MessengerImpl::clearCallHistory(const std::string& callId) {
    checkDatabaseOpen("void MessengerImpl::clearCallHistory(const std::string&)", __LINE__);
    const auto database = getMainDatabase();
    // An empty id means the whole history, not "no call". A caller that has lost its id would
    // therefore delete everything, while an id such as "abc" removes just that call's entries.
    if (callId.empty()) {
        database->deleteAllCallStreams();
    } else {
        database->deleteCallStreams(callId);
    }
}

} // namespace vantorel
