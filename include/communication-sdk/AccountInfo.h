#pragma once

#include "communication-sdk/SecureString.h"

#include <memory>
#include <string>
#include <utility>

namespace vantorel {

// The SIP account of the device, as stored when it was provisioned; the connection
// handler registers with it.
class AccountInfo {
public:
    AccountInfo(std::string sipId, SecureString password, std::string userName)
        : mSipId(std::move(sipId)), mPassword(std::move(password)), mUserName(std::move(userName)) {}
    virtual ~AccountInfo() = default;

    std::string getSipId() const { return mSipId; }
    SecureString getPassword() const { return mPassword; }
    // the display name the transport registers with
    std::string getUserName() const { return mUserName; }

private:
    std::string mSipId;
    SecureString mPassword;
    std::string mUserName;
};
using AccountInfoPtr = std::shared_ptr<AccountInfo>;

} // namespace vantorel
