#pragma once

#include "communication-sdk/Feature.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

class Database;

// Answers whether a server feature is on: a local override stored in the user settings
// beats the server's value in the features table, which beats the built-in default. Every
// question reads the settings and the table anew. An index outside the table is off.
class FeatureHandler {
public:
    using Overrides = std::vector<std::pair<Feature, bool>>;

    // database: the main database when it is open, else the login database
    explicit FeatureHandler(std::shared_ptr<Database> database);
    virtual ~FeatureHandler();

    virtual bool isFeatureEnabled(Feature feature);
    // The stored override list, a JSON array of {"enabled": bool, "feature": index}; empty
    // when none is stored.
    virtual std::string getFeatureOverridesText();
    virtual void setFeatureOverridesText(const std::string& text);

    // Replaces the whole override list; an empty list removes every override.
    void setFeatureOverrides(const Overrides& overrides);
    static bool isFeatureEnabledByDefault(Feature feature);

private:
    // The override of the feature; none when the list has no element for it or cannot be
    // read up to that element (logged as an error).
    std::optional<bool> findOverride(Feature feature);

    std::shared_ptr<Database> database_;
};

} // namespace vantorel
