#pragma once

#include <httplib.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orgserver {

// The text parts of a multipart form as the server received it (the server keeps multipart
// bodies raw, see OrgServer): (name, value) in the order of the body; none when the body is
// no such form.
std::optional<std::vector<std::pair<std::string, std::string>>> formParts(const httplib::Request& request);

// The value of the form's part of the name; none when the body is no such form or has no
// such part.
std::optional<std::string> formValue(const httplib::Request& request, const std::string& name);

} // namespace orgserver
