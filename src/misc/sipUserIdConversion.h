#pragma once

// The two identities of a person: the directory's user id (user + "@" + domain) and the
// SIP id ("sip:" + user + "@vrmq." + domain). Both directions give the empty text for
// a text that is not such an id, and for one whose result would not read back as the same
// user (a user id converts back to exactly itself); neither throws. Any thread may call
// them.

#include <string>

namespace vantorel {

std::string userIdToSipId(const std::string& userId);
std::string sipIdToUserId(const std::string& sipId);

} // namespace vantorel
