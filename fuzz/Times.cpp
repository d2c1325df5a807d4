// Time texts: reading any text, and formatting any count of milliseconds.
//
// Input: the text; its first eight bytes are also read as a count of milliseconds.

#include "FuzzSupport.h"
#include "misc/Helper.h"
#include "misc/timetext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using namespace vantorel;
using fuzz::require;

namespace {

// What formatIsoTime writes for a text that parseIsoTime took: whole seconds get ".000".
std::string formattedForm(const std::string& text) {
    return text.size() == 20 ? text.substr(0, 19) + ".000Z" : text;
}

void checkText(const std::string& text) {
    const std::int64_t milliseconds = parseIsoTime(text);
    if (milliseconds != 0) {
        require(formatIsoTime(milliseconds) == formattedForm(text), "a time that was read formats back");
    }
}

void checkCount(std::int64_t milliseconds) {
    const std::string iso = formatIsoTime(milliseconds);
    const std::string file = formatFileTime(milliseconds);
    require(iso.empty() == file.empty(), "both forms or neither");
    if (!iso.empty()) {
        require(parseIsoTime(iso) == milliseconds, "a formatted time reads back");
        std::string expectedFile = iso.substr(0, iso.size() - 1);
        expectedFile[10] = '_';
        expectedFile[13] = '-';
        expectedFile[16] = '-';
        require(file == expectedFile, "the file form matches the ISO form");
    }
    const std::int64_t midnight = Helper::startOfDay(milliseconds);
    require(midnight <= milliseconds || milliseconds < 0, "the day starts before the time");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkText(text);
    std::int64_t milliseconds = 0;
    std::memcpy(&milliseconds, data, std::min(size, sizeof milliseconds));
    checkCount(milliseconds);
    return 0;
}
