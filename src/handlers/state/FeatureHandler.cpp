/*
 * Answers whether a feature is enabled from three sources in falling priority: a local override,
 * the server's row in the database, and the default in the built-in table. Overrides are one JSON
 * text in the user settings, written by setFeatureOverrides and parsed again by findOverride for
 * each query, so the class keeps no parsed copy that could go stale. The table links a feature's
 * number, which the overrides use, to the GUID under which the server's row is found.
 */
#include "communication-sdk/FeatureHandler.h"

#include "db/Database.h"
#include "misc/Settings.h"
#include "misc/log.h"

#include <array>
#include <nlohmann/json.hpp>

namespace vantorel {

namespace {

// A row's position in the table is the numeric value of its Feature, so inserting or reordering
// rows would change the meaning of stored overrides.
struct FeatureRow {
    // The server's name of the feature, compared as exact text.
    const char* guid;
    // Decides only when there is neither an override nor a server row.
    bool enabledByDefault;
};

// By index. The lower-case "f" in index 2 belongs to the server's GUID.
constexpr std::array<FeatureRow, 39> featureTable{{
    {"64E205C3-EB6C-4019-8864-42958D9ED391", true},  // 0
    {"75CEEE30-CB38-4384-B434-E853EF977B41", false}, // 1
    {"AC08C3EB-50CB-4BED-86C1-8E333fD73193", false}, // 2
    {"B262E12C-7FE0-4183-A0F9-FC34CBE6A751", false}, // 3
    {"FEF35A81-46A3-4AA2-A9BE-5CCEE7D4E689", false}, // 4
    {"04BA7C3E-2CB9-4020-B65B-EEDA74CD6FB7", false}, // 5
    {"92365A4C-7971-4745-92C1-CF16A601B489", true},  // 6
    {"878BF3D6-F422-452C-A18C-245BF95833CC", false}, // 7
    {"80AA7A15-20BB-439D-A5A5-7959B5F2370D", false}, // 8
    {"B0C134B2-0A93-4379-9E3A-8F2943D34268", true},  // 9
    {"81D5CF03-2300-4B2F-90F3-911D7ACB556C", true},  // 10
    {"CED51F85-5A42-453E-A8B4-09C2ED401FC2", true},  // 11
    {"B2DA79F6-9C23-41C9-AFD6-FC7B19CD2258", false}, // 12
    {"FEF926AF-B418-4B32-891B-1DB9298B9461", false}, // 13
    {"ABCC32AD-1FA0-470F-B621-B47066EA3041", false}, // 14
    {"9D3D03BA-06E3-4A48-BC3A-C3E5C901BD28", false}, // 15
    {"FF30EF32-6868-40D5-AA05-AF88AB6D4A09", false}, // 16
    {"AD9C49D1-2CCA-475B-B8FF-B43730C8FB73", false}, // 17
    {"371617E4-A4A2-4086-8617-9080BD826C04", true},  // 18
    {"83B43BCE-0FA0-4713-9A72-103E4C6F0620", true},  // 19
    {"16E77561-A3D4-4173-9DF5-EB8D32572761", false}, // 20
    {"E2FDF321-64EC-4697-9DA3-E598DD58D329", false}, // 21
    {"75AAA17C-492E-4D40-BCB2-8F86648ED61B", false}, // 22
    {"44419CC3-7EE5-4B79-9B32-FA1777AB0204", true},  // 23
    {"A2EECCC7-0D10-448D-8F05-BF48C7CA9DF9", false}, // 24
    {"71328A97-7A19-4750-9025-EA22ABC21162", true},  // 25
    {"AD55F636-1C8F-4F23-AAAB-596558B5678D", true},  // 26
    {"142369FA-E94B-4314-936D-1751C756D747", true},  // 27
    {"B56BAEDC-706D-4717-819C-3174E907CB34", true},  // 28
    {"311C2787-64B2-4CA2-AC74-3DEB31CCEEF4", true},  // 29
    {"B1AE4FDD-39A3-40B4-8774-EE1C11F8C82D", false}, // 30
    {"69F62EAC-2C15-492F-A232-67CCB7439911", true},  // 31
    {"D1622F69-E01F-4B42-98ED-B841F9FB6974", false}, // 32
    {"135348EF-1255-4A32-AE5A-B22EA5E21D19", false}, // 33
    {"19B3FD67-0BE1-4EF0-B403-F603F24E2C48", false}, // 34
    {"64EB7750-AEF9-4566-A790-4CF4E0BDE4D3", false}, // 35
    {"11E4604E-4EFB-4FCE-AE04-4F4E7DE026F8", false}, // 36
    {"8D908937-8340-4759-952F-2BAF3B11236D", true},  // 37
    {"EAEB107A-7B3B-48E8-B0CD-44A67C86F98B", true},  // 38
}};

// What lookUp returns for a number outside the table, so callers always get a valid reference.
constexpr FeatureRow unknownFeature{"", false};

const FeatureRow& lookUp(Feature feature) {
    const auto index = static_cast<int32_t>(feature);
    // The array's index operator does not check bounds. With 39 rows, 0 to 38 reach the table,
    // while -1 and 39 give unknownFeature.
    return index >= 0 && static_cast<size_t>(index) < featureTable.size() ? featureTable[index]
                                                                          : unknownFeature;
}

} // namespace

FeatureHandler::FeatureHandler(std::shared_ptr<Database> database) : database_(std::move(database)) {}

FeatureHandler::~FeatureHandler() = default;

bool FeatureHandler::isFeatureEnabled(Feature feature) {
    const FeatureRow& row = lookUp(feature);
    // A row without a GUID cannot be matched to a server row; it is answered before the overrides
    // or the database are read.
    if (*row.guid == '\0') {
        return row.enabledByDefault;
    }
    // Tests whether an override exists, not its value: an override of false for feature 0, enabled
    // by default, returns false here instead of falling through.
    if (const std::optional<bool> overridden = findOverride(feature)) {
        return *overridden;
    }
    const DatabaseResult serverRows = database_->getFeature(row.guid);
    // A server row wins over the default in both directions: for feature 0 a row with enabled 0
    // gives false, and no row gives true.
    if (!serverRows.empty()) {
        return getFirstRowInt(serverRows, "enabled") != 0;
    }
    return row.enabledByDefault;
}

std::optional<bool> FeatureHandler::findOverride(Feature feature) {
    const std::string text = getFeatureOverridesText();
    // Empty text means no overrides; parsing it would raise an exception and log an error on each
    // query.
    if (text.empty()) {
        return std::nullopt;
    }
    try {
        for (const nlohmann::json& element : nlohmann::json::parse(text)) {
            // Read as a double: any JSON number converts without overflow, a text raises.
            if (element.at("feature").get<double>() == static_cast<double>(feature)) {
                // The first matching entry wins; later duplicates are not looked at. The value
                // must be a JSON true or false, as a number such as 1 raises.
                return element.at("enabled").get<bool>();
            }
        }
    } catch (const nlohmann::json::exception& error) {
        // Text that does not parse, or a malformed entry ahead of the match, is logged and counts
        // as no override, so the server's row or the default decides.
        VLOG_ERROR("Failed to parse JSON. Exception thrown: %s", error.what());
    }
    return std::nullopt;
}

std::string FeatureHandler::getFeatureOverridesText() {
    return Settings::getValue(database_, UserSettingFeatureOverrides, std::string());
}

// Stores the text unchecked; errors in it show up only when findOverride parses it.
void FeatureHandler::setFeatureOverridesText(const std::string& text) {
    Settings::setValue(database_, UserSettingFeatureOverrides, text);
}

void FeatureHandler::setFeatureOverrides(const Overrides& overrides) {
    // Created as an array so that an empty set is stored as [] and not null. Feature 3 switched on
    // gives [{"enabled":true,"feature":3}].
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [feature, enabled] : overrides) {
        list.push_back({{"feature", static_cast<int32_t>(feature)}, {"enabled", enabled}});
    }
    // Replaces the whole stored list, so a feature missing from the new overrides loses its
    // earlier one.
    setFeatureOverridesText(list.dump());
}

// Reads the table alone, ignoring overrides and server rows; a number outside it gives false.
bool FeatureHandler::isFeatureEnabledByDefault(Feature feature) {
    return lookUp(feature).enabledByDefault;
}

} // namespace vantorel
