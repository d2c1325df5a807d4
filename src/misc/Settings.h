#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vantorel {

class Database;

// The SDK's own local settings; each is stored under its enumerator's name.
enum UserSetting {
    UserSettingTunnelModeOverride = 0,
    UserSettingTunnelSipOverride = 1,
    UserSettingEnableIce = 2,
    UserSettingOpusEnable = 3,
    UserSettingMissedCallResetTimestamp = 4,
    UserSettingVideoSize = 5,
    UserSettingFeatureOverrides = 6,
};

// The key under which a setting is stored ("UserSettingVideoSize" for UserSettingVideoSize).
std::string userSettingName(UserSetting setting);

// One text value per key in the main database's local_settings table; numbers are stored as
// their decimal text. Keys compare without regard to (ASCII) case.
//
// The forms taking a key name serve the application's own values, which share the table with
// the SDK's settings. Those names may not be an SDK setting's name nor hold a NUL character:
// writing one throws, so an application value can never replace an SDK setting. The SDK
// writes its settings through the UserSetting forms.
class Settings {
public:
    using DatabasePtr = std::shared_ptr<Database>;

    // Writes replace any earlier value. A failing database write is logged, not reported.
    static void setValue(const DatabasePtr& database, const std::string& key, const std::string& value);
    static void setValue(const DatabasePtr& database, const std::string& key, std::uint64_t value);
    static void setValue(const DatabasePtr& database, UserSetting setting, const std::string& value);
    static void setValue(const DatabasePtr& database, UserSetting setting, std::uint64_t value);

    // The stored value, or the default when the key has none (also before the database is set
    // up). A stored text that holds no unsigned 64-bit number logs an error and gives the default.
    static std::string getValue(const DatabasePtr& database, const std::string& key,
                                const std::string& defaultValue);
    static std::uint64_t getValue(const DatabasePtr& database, const std::string& key,
                                  std::uint64_t defaultValue);
    static std::string getValue(const DatabasePtr& database, UserSetting setting,
                                const std::string& defaultValue);
    static std::uint64_t getValue(const DatabasePtr& database, UserSetting setting,
                                  std::uint64_t defaultValue);

    // Whether key names one of the SDK's own settings (compared as the table compares keys).
    static bool isSdkSettingName(const std::string& key);

    // ---- The application's values, by domain and key ----
    // Each pair has a row of its own: ("app", "x") and ("ap", "px") are two values, and no
    // pair shares a row with an SDK setting. A value written while domain and key were
    // stored run together is still read, as long as its pair has no row of its own yet.
    // Writing a domain or key that holds a NUL character throws std::runtime_error.
    static void setApplicationValue(const DatabasePtr& database, const std::string& domain, const std::string& key,
                                    const std::string& value);
    static std::string getApplicationValue(const DatabasePtr& database, const std::string& domain,
                                           const std::string& key, const std::string& defaultValue);
    static std::uint64_t getApplicationValue(const DatabasePtr& database, const std::string& domain,
                                             const std::string& key, std::uint64_t defaultValue);

private:
    static void store(const DatabasePtr& database, const std::string& key, const std::string& value,
                      int version = 1);
};

// The export access code. Peers and support staff derive the same code from the device's
// client id followed by this GUID, so both values are fixed: changing either changes every code.
inline constexpr std::string_view accessCodeGuid = "fcd47f55-ec65-4f7c-9e73-39cb0633b1f4";
// The 74 characters a code is made of.
inline constexpr std::string_view accessCodeAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&*+-=?@^";

// True when enteredCode equals the code derived from derivationText: the bytes of its SHA-512
// digest that are characters of the alphabet, in digest order, cut to 12. Case matters.
bool verifyAccessCode(const std::string& enteredCode, const std::string& derivationText);

} // namespace vantorel
