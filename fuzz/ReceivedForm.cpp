// A multipart form as a client posts it to the stand-in's file-transfer endpoint: the first
// line is the request's content type, the rest its body. Whatever they hold, the parser ends
// with no form or with parts that each have a name and lie inside the body.

#include "ReceivedForm.h"

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vantorel::fuzz::require;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string_view contentType = input.substr(0, lineEnd);
    const std::string_view body =
        lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
    const std::optional<orgserver::ReceivedForm> form = orgserver::ReceivedForm::parse(contentType, body);
    if (!form) {
        return 0;
    }
    require(!form->parts().empty(), "a form has a part");
    std::size_t total = 0;
    for (const orgserver::ReceivedForm::Part& part : form->parts()) {
        require(!part.name.empty(), "every part has a name");
        require(form->part(part.name) != nullptr, "a part is found by its name");
        total += part.data.size() + part.name.size();
    }
    require(total <= body.size(), "the parts lie inside the body");
    return 0;
}
