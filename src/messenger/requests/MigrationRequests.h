#pragma once

// Requests that drive the move of an account's chats to another device: starting, resuming
// and cancelling an import or export and listing the devices go to the SDK thread, where the
// migration handler of the running direction takes them; pausing the SIP core while the chat
// database moves goes to the core thread.

#include "communication-sdk/MessageClass.h"
#include "handlers/migration/MigrationExportStateInternal.h"
#include "handlers/migration/MigrationImportStateInternal.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

namespace vantorel {

// Common part of the start and resume requests of both directions; never made by itself and
// named by the default request name. One request object is carried through every step of a
// migration run, so the handler keeps what one step fetched in it for the later steps.
class MigrationBaseReq : public Request {
public:
    static constexpr RequestThread targetThread = RequestThread::Sdk;
    ~MigrationBaseReq() override = default;

    // true when the request resumes an interrupted migration
    bool isResume() const { return mResume; }
    std::string getSessionId() const { return mSessionId; }
    void setSessionId(std::string sessionId) { mSessionId = std::move(sessionId); }
    // The step data: the database-key pack, which an export builds from the fetched migration
    // certificate and an import fetches from the server.
    std::string getDbKeyPack() const { return mDbKeyPack; }
    void setDbKeyPack(std::string dbKeyPack) { mDbKeyPack = std::move(dbKeyPack); }

protected:
    MigrationBaseReq(CommonHeaderType type, bool resume) : Request(type), mResume(resume) {}
    void clearResume() { mResume = false; }

private:
    std::atomic<bool> mResume;
    std::string mSessionId;
    std::string mDbKeyPack;
};
using MigrationBaseReqPtr = std::shared_ptr<MigrationBaseReq>;

// A start or resume request of one direction: Step is that direction's enumeration of
// internal steps and ResumeStep its step that resumes an interrupted run.
template <class Step, Step ResumeStep, CommonHeaderType TypeId> class MigrationReq : public MigrationBaseReq {
public:
    // Starts a migration at the given step (the engine starts at step 0, Idle).
    explicit MigrationReq(Step state) : MigrationBaseReq(TypeId, false), mState(state) {}
    // Resumes an interrupted migration.
    MigrationReq() : MigrationBaseReq(TypeId, true), mState(ResumeStep) {}
    ~MigrationReq() override = default;
    std::string getName() const override { return "MigrationReq"; }

    // the internal step at which the migration handler is to go on
    Step getState() const { return mState; }
    // Moving to a step ends the resume: the handler has restored where the run stood.
    void setState(Step state) {
        mState = state;
        clearResume();
    }

private:
    // The step the SDK thread runs is also moved on by the answer of its server request,
    // on the HTTP task thread.
    std::atomic<Step> mState;
};

using MigrationImportReq = MigrationReq<MigrationImportStateInternal, MigrationImportStateInternalResume,
                                        CommonHeaderType::MIGRATION_IMPORT>;
using MigrationExportReq = MigrationReq<MigrationExportStateInternal, MigrationExportStateInternalResume,
                                        CommonHeaderType::MIGRATION_EXPORT>;
using MigrationImportReqPtr = std::shared_ptr<MigrationImportReq>;
using MigrationExportReqPtr = std::shared_ptr<MigrationExportReq>;

VANTOREL_REQUEST(MigrationCancelReq, "MigrationCancelReq", CommonHeaderType::MIGRATION_CANCEL,
                 RequestThread::Sdk);

VANTOREL_REQUEST(GetMigrationDevicesReq, "GetMigrationDevicesReq", CommonHeaderType::GET_MIGRATION_DEVICES,
                 RequestThread::Sdk);

// Pause true enters migration mode (the SIP core pauses), false leaves it.
VANTOREL_REQUEST(SetLinphonePauseStateReq, mPause ? "EnterMigrationModeReq" : "ExitMigrationModeReq",
                 CommonHeaderType::PAUSE_LINPHONE_CORE, RequestThread::Core, (bool, Pause));

} // namespace vantorel
