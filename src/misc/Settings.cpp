#include "misc/Settings.h"

#include "db/Database.h"
#include "misc/log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <mbedtls/sha512.h>
#include <optional>
#include <stdexcept>

namespace vantorel {

namespace {

constexpr std::array<std::string_view, 7> userSettingNames{
    "UserSettingTunnelModeOverride", "UserSettingTunnelSipOverride",        "UserSettingEnableIce",
    "UserSettingOpusEnable",         "UserSettingMissedCallResetTimestamp", "UserSettingVideoSize",
    "UserSettingFeatureOverrides",
};

constexpr std::size_t accessCodeLength = 12;

// The table's keys are COLLATE NOCASE, which folds ASCII letters only.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// Leading blanks and a sign are accepted, a minus negates modulo 2^64 and trailing characters
// are ignored; no digits at all, or a number beyond 64 bits, is no number.
std::optional<std::uint64_t> parseUnsigned(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE) {
        return std::nullopt;
    }
    return number;
}

// A NUL would hide the rest of the name from anything that reads it as a C string.
void refuseNul(const std::string& name) {
    if (name.find('\0') != std::string::npos) {
        VLOG_ERROR("Refused a setting name with a NUL character: %s", name.c_str());
        throw std::runtime_error("Setting name contains a NUL character");
    }
}

// The application's values are stored under the domain's length, the domain and the key, so
// that no two pairs share a name and no name is an SDK setting's (those begin with a letter).
// Their rows carry a version of their own, so that a value stored under domain and key run
// together, by earlier versions, is never taken for one of them and the other way round.
constexpr int applicationValueVersion = 2;

std::string applicationValueName(const std::string& domain, const std::string& key) {
    return std::to_string(domain.size()) + ":" + domain + ":" + key;
}

std::optional<DatabaseResultRow> rowOfVersion(const Settings::DatabasePtr& database, const std::string& name,
                                              bool applicationVersion) {
    const DatabaseResult rows = database->findLocalSetting(name);
    if (rows.empty() ||
        (rows.front().getInt("local_setting_version") == applicationValueVersion) != applicationVersion) {
        return std::nullopt;
    }
    return rows.front();
}

// The row of the pair: its own, else one written under domain and key run together (never an
// SDK setting's).
std::optional<DatabaseResultRow> applicationValueRow(const Settings::DatabasePtr& database,
                                                     const std::string& domain, const std::string& key) {
    if (auto own = rowOfVersion(database, applicationValueName(domain, key), true)) {
        return own;
    }
    const std::string earlierName = domain + key;
    if (Settings::isSdkSettingName(earlierName) || earlierName.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return rowOfVersion(database, earlierName, false);
}

} // namespace

std::string userSettingName(UserSetting setting) {
    const auto index = static_cast<std::size_t>(setting);
    if (index >= userSettingNames.size()) {
        throw std::runtime_error("Unknown user setting: " + std::to_string(index));
    }
    return std::string(userSettingNames[index]);
}

bool Settings::isSdkSettingName(const std::string& key) {
    return std::ranges::any_of(userSettingNames,
                               [&](std::string_view name) { return equalsIgnoringAsciiCase(name, key); });
}

void Settings::store(const DatabasePtr& database, const std::string& key, const std::string& value, int version) {
    // Callers treat a setting as a preference: a failed write must not abort their work. The
    // database layer has logged the statement's error already; this line names the setting.
    try {
        database->setLocalSetting(key, value, version);
    } catch (const std::runtime_error& error) {
        VLOG_ERROR("Storing local setting %s failed: %s", key.c_str(), error.what());
    }
}

void Settings::setValue(const DatabasePtr& database, const std::string& key, const std::string& value) {
    refuseNul(key);
    if (isSdkSettingName(key)) {
        VLOG_ERROR("Refused to overwrite the SDK's own setting %s", key.c_str());
        throw std::runtime_error("Setting name is reserved for the SDK: " + key);
    }
    store(database, key, value);
}

void Settings::setValue(const DatabasePtr& database, const std::string& key, std::uint64_t value) {
    setValue(database, key, std::to_string(value));
}

void Settings::setValue(const DatabasePtr& database, UserSetting setting, const std::string& value) {
    store(database, userSettingName(setting), value);
}

void Settings::setValue(const DatabasePtr& database, UserSetting setting, std::uint64_t value) {
    store(database, userSettingName(setting), std::to_string(value));
}

std::string Settings::getValue(const DatabasePtr& database, const std::string& key,
                               const std::string& defaultValue) {
    const DatabaseResult rows = database->findLocalSetting(key);
    return rows.empty() ? defaultValue : rows.front().getText("local_setting_value");
}

std::uint64_t Settings::getValue(const DatabasePtr& database, const std::string& key,
                                 std::uint64_t defaultValue) {
    const DatabaseResult rows = database->findLocalSetting(key);
    if (rows.empty()) {
        return defaultValue;
    }
    const std::string text = rows.front().getText("local_setting_value");
    if (const auto number = parseUnsigned(text)) {
        return *number;
    }
    VLOG_ERROR("Converting string to int failed for %s: '%s'", key.c_str(), text.c_str());
    return defaultValue;
}

std::string Settings::getValue(const DatabasePtr& database, UserSetting setting,
                               const std::string& defaultValue) {
    return getValue(database, userSettingName(setting), defaultValue);
}

std::uint64_t Settings::getValue(const DatabasePtr& database, UserSetting setting,
                                 std::uint64_t defaultValue) {
    return getValue(database, userSettingName(setting), defaultValue);
}

void Settings::setApplicationValue(const DatabasePtr& database, const std::string& domain, const std::string& key,
                                   const std::string& value) {
    refuseNul(domain);
    refuseNul(key);
    store(database, applicationValueName(domain, key), value, applicationValueVersion);
}

std::string Settings::getApplicationValue(const DatabasePtr& database, const std::string& domain,
                                          const std::string& key, const std::string& defaultValue) {
    const auto row = applicationValueRow(database, domain, key);
    return row ? row->getText("local_setting_value") : defaultValue;
}

std::uint64_t Settings::getApplicationValue(const DatabasePtr& database, const std::string& domain,
                                            const std::string& key, std::uint64_t defaultValue) {
    const auto row = applicationValueRow(database, domain, key);
    if (!row) {
        return defaultValue;
    }
    const std::string text = row->getText("local_setting_value");
    if (const auto number = parseUnsigned(text)) {
        return *number;
    }
    VLOG_ERROR("Converting string to int failed for %s: '%s'", applicationValueName(domain, key).c_str(),
               text.c_str());
    return defaultValue;
}

bool verifyAccessCode(const std::string& enteredCode, const std::string& derivationText) {
    std::array<unsigned char, 64> digest{};
    if (mbedtls_sha512_ret(reinterpret_cast<const unsigned char*>(derivationText.data()),
                           derivationText.size(), digest.data(), 0) != 0) {
        return false;
    }
    std::string code;
    for (const unsigned char byte : digest) {
        if (code.size() == accessCodeLength) {
            break;
        }
        if (accessCodeAlphabet.find(static_cast<char>(byte)) != std::string_view::npos) {
            code.push_back(static_cast<char>(byte));
        }
    }
    return !enteredCode.empty() && enteredCode == code;
}

} // namespace vantorel
