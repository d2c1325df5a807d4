/*
 * Builds a StandardMessage from given values or, through that same constructor, from a database
 * row, where any server_defined integer other than 0 counts as true.
 */
#include "communication-sdk/StandardMessage.h"

#include "db/DatabaseResult.h"

#include <utility>

namespace vantorel {

StandardMessage::StandardMessage(bool serverDefinedFlag, std::string text, std::string messageId)
    : serverDefined(serverDefinedFlag), message(std::move(text)), id(std::move(messageId)) {}

StandardMessage::StandardMessage(const DatabaseResultRow& row)
    : StandardMessage(row.getInt("server_defined") != 0, row.getText("standard_message"),
                      row.getText("standard_messageid")) {}

} // namespace vantorel
