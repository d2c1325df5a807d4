#pragma once

#include "communication-sdk/TransportPublicBase.h"
#include "communication-sdk/TunnelSettings.h"

#include <string>

namespace vantorel {

// The settings of the liblinphone transport that the application and the call handler set
// before or while it runs. The liblinphone transport derives from it and from TransportBase,
// which share one TransportPublicBase; a holder of that base whose type is 1 reaches these
// settings by a dynamic cast.
class LinphoneTransportPublic : public virtual TransportPublicBase {
public:
    LinphoneTransportPublic();
    ~LinphoneTransportPublic() override;

    // liblinphone's own database file; empty: liblinphone's default
    std::string getLinphoneDbPath() const { return mLinphoneDbPath; }
    void setLinphoneDbPath(const std::string& path) { mLinphoneDbPath = path; }
    // the LIME key database file; empty: liblinphone's default
    std::string getLimeDbPath() const { return mLimeDbPath; }
    void setLimeDbPath(const std::string& path) { mLimeDbPath = path; }
    TunnelSettings getTunnelSettings() const { return mTunnelSettings; }
    void setTunnelSettings(const TunnelSettings& settings) { mTunnelSettings = settings; }
    bool isIceEnabled() const { return mIceEnabled; }
    void setIceEnabled(bool enabled) { mIceEnabled = enabled; }

protected:
    std::string mLinphoneDbPath;
    std::string mLimeDbPath;
    TunnelSettings mTunnelSettings;
    bool mIceEnabled = false;
};

} // namespace vantorel
