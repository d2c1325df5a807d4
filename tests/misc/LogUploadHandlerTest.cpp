#include "misc/LogUploadHandler.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(LogUploadHandler, CallLogReportNamesTheStoredFileAndItsId) {
    struct Case {
        const char* name;
        std::string body;
        std::string report;
    };
    const Case cases[] = {
        {"element and link",
         "<html><file-name class=\"x\">call-42</file-name> at https://f/load/0a1b2c?x</html>",
         R"({"Call id":"call-42","Log file":"0a1b2c"})"},
        {"empty body", "", ""},
        {"no element", "stored at https://f/load/0a1b2c", ""},
        {"no link", "<file-name>call-42</file-name>", ""},
        {"upper-case id", "<file-name>call-42</file-name> load/ABC", ""},
        {"JSON answer", R"({"file-name":"call-42","url":"/load/0a1b2c"})", ""},
        // A name that is no UTF-8 ends up replaced in the report instead of failing it.
        {"not UTF-8", "<file-name>caf\xe9</file-name> load/ff",
         R"({"Call id":"caf)"
         "\xef\xbf\xbd"
         R"(","Log file":"ff"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogUploadHandler::makeCallLogReport(c.body), c.report);
    }
}

} // namespace
} // namespace vantorel
