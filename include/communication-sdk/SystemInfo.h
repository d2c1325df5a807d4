#pragma once

#include <memory>
#include <string>
#include <utility>

namespace vantorel {

class Participant;

// Summary of the own account, made by the engine from the main database (or from the login
// database while the main one is closed, with the domain as realm and the user id as SIP id).
class SystemInfo {
public:
    SystemInfo(std::shared_ptr<Participant> ownParticipant, std::string userName, std::string userId,
               std::string realm, std::string name, std::string sipId, bool flag)
        : mOwnParticipant(std::move(ownParticipant)), mUserName(std::move(userName)),
          mUserId(std::move(userId)), mRealm(std::move(realm)), mName(std::move(name)),
          mSipId(std::move(sipId)), mFlag(flag) {}

    std::shared_ptr<Participant> getOwnParticipant() const { return mOwnParticipant; }
    std::string getUserName() const { return mUserName; }
    std::string getUserId() const { return mUserId; }
    std::string getRealm() const { return mRealm; }
    // the display name
    std::string getName() const { return mName; }
    std::string getSipId() const { return mSipId; }
    bool getFlag() const { return mFlag; }

private:
    std::shared_ptr<Participant> mOwnParticipant;
    std::string mUserName;
    std::string mUserId;
    std::string mRealm;
    std::string mName;
    std::string mSipId;
    bool mFlag;
};
using SystemInfoPtr = std::shared_ptr<SystemInfo>;

} // namespace vantorel
