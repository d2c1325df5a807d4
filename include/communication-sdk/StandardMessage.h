#pragma once

#include <string>

namespace vantorel {

class DatabaseResultRow;

// One prepared quick-reply text. Server-defined messages may be reordered by the user but not
// renamed or deleted.
class StandardMessage {
public:
    StandardMessage(bool serverDefinedFlag, std::string text, std::string messageId);
    // From a row of the standard messages query (columns "standard_message", "server_defined",
    // "standard_messageid").
    explicit StandardMessage(const DatabaseResultRow& row);

    bool isServerDefined() const { return serverDefined; }
    const std::string& getMessage() const { return message; }
    const std::string& getId() const { return id; }

private:
    bool serverDefined;
    std::string message;
    std::string id;
};

} // namespace vantorel
