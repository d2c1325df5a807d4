// The stand-in's file-transfer endpoints as the SIP stack's file transfer uses them, and the
// multipart form parser under them.

#include "AttachmentEndpoints.h"

#include "OrgServer.h"
#include "ReceivedForm.h"

#include <cctype>
#include <cstdio>
#include <gtest/gtest.h>
#include <httplib.h>

namespace orgserver {
namespace {

// Must name the same boundary as form() writes. It stands unquoted and without a space after the
// semicolon, while the first body of the parser test comes with a quoted one after a space.
const std::string kFormType = "multipart/form-data;boundary=xYzZY";

// Builds a body with a single part. The disposition goes in as it is, so that a test can leave out
// the name or use another type than form-data. The data may hold any bytes, NUL included, since it
// is joined as a std::string.
std::string form(const std::string& disposition, const std::string& data) {
    return "--xYzZY\r\nContent-Disposition: " + disposition +
           "\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--xYzZY--\r\n";
}

TEST(ReceivedFormTest, SplitsWellFormedBodiesAndRefusesBrokenOnes) {
    // The second part varies what a parser must tolerate: a lower-case header name, an upper-case
    // FORM-DATA, no space after the semicolon and a name without quotes. The closing delimiter has
    // no line break after it.
    const std::string twoParts = "--b\r\nContent-Disposition: form-data; name=\"Other\"\r\n\r\nvalue\r\n"
                                 "--b\r\ncontent-disposition: FORM-DATA;name=File;filename=\"a b.txt\"\r\n"
                                 "Content-Type: text/plain\r\n\r\nline one--b\r\nline two\r\n--b--";
    std::optional<ReceivedForm> parsed = ReceivedForm::parse("multipart/form-data; boundary=\"b\"", twoParts);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->parts().size(), 2U);
    EXPECT_EQ(parsed->part("Other")->data, "value");
    const ReceivedForm::Part* file = parsed->part("File");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->fileName, "a b.txt");
    EXPECT_EQ(file->contentType, "text/plain");
    // The boundary text inside the data without a line break before it is data.
    EXPECT_EQ(file->data, "line one--b\r\nline two");
    EXPECT_EQ(parsed->part("Missing"), nullptr);

    struct Case {
        const char* what;
        std::string contentType;
        std::string body;
    };
    // Valid under kFormType, so the cases that use it whole are refused for their content type and
    // not for a broken body.
    const std::string good = form("form-data; name=\"File\"", "x");
    // A boundary may have up to 70 characters in MIME, so 71 is the first length too long. Cutting
    // 12 characters from good takes the 11 of "--xYzZY--" with its CR LF and also the LF before
    // them, which leaves a body that ends in "x" and a lone CR.
    const Case broken[] = {
        {"not a form", "text/plain; boundary=xYzZY", good},
        {"no boundary", "multipart/form-data", good},
        {"empty boundary", "multipart/form-data; boundary=", good},
        {"other boundary", "multipart/form-data; boundary=other", good},
        {"boundary of 71 characters", "multipart/form-data; boundary=" + std::string(71, 'b'), good},
        {"no closing delimiter", kFormType, good.substr(0, good.size() - 12)},
        {"junk after a delimiter", kFormType,
         "--xYzZY\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--xYzZYjunk"},
        {"no blank line after the headers", kFormType,
         "--xYzZY\r\nContent-Disposition: form-data; name=\"a\"\r\n--xYzZY--"},
        {"no name", kFormType, form("form-data; filename=\"f\"", "x")},
        {"not form-data", kFormType, form("attachment; name=\"File\"", "x")},
        {"header without a colon", kFormType, "--xYzZY\r\nbroken\r\n\r\nx\r\n--xYzZY--"},
        {"empty body", kFormType, ""},
    };
    for (const Case& test : broken) {
        SCOPED_TRACE(test.what);
        EXPECT_FALSE(ReceivedForm::parse(test.contentType, test.body));
    }
}

// Each test gets its own server, with no files stored. No TLS settings are passed to it, so the
// tests talk to it with a plain httplib client instead of the client code under test elsewhere.
// The endpoints are installed once the server is running.
class AttachmentEndpointsTest : public testing::Test {
protected:
    void SetUp() override {
        server.start();
        files = AttachmentEndpoints::install(server);
    }

    OrgServer server{"127.0.0.1"};
    std::shared_ptr<AttachmentEndpoints> files;
};

TEST_F(AttachmentEndpointsTest, UploadIsAnsweredWithTheFileInfoAndTheDownloadGivesTheBytes) {
    httplib::Client http(server.url(""));
    // An empty body that is no form counts as a probe: it gets 204 and stores nothing, whereas a
    // form without a "File" part gets 400.
    const auto probe = http.Post(AttachmentEndpoints::kUploadPath, "", "application/octet-stream");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 204);
    EXPECT_TRUE(files->files().empty());

    // Six bytes with the length spelled out, because the first one is a NUL. They include markup
    // characters and a byte that is not valid UTF-8, so any text handling on the way would change
    // them.
    const std::string bytes("\x00\x01<&>\xff", 6);
    const auto upload = http.Post(AttachmentEndpoints::kUploadPath,
                                  form("form-data; name=\"File\"; filename=\"a<b>.bin\"", bytes), kFormType);
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->status, 200);
    EXPECT_EQ(upload->get_header_value("Content-Type"), AttachmentEndpoints::kFileInfoType);
    // Kept in a local variable because id and file below refer into it and must not outlive the
    // map.
    const auto stored = files->files();
    ASSERT_EQ(stored.size(), 1U);
    const auto& [id, file] = *stored.begin();
    EXPECT_EQ(file.name, "a<b>.bin");
    EXPECT_EQ(file.data, bytes);
    // The answer must carry the full address of the download, not just its path, since the client
    // follows the link as it stands.
    const std::string url = server.url(AttachmentEndpoints::kDownloadPath) + "?id=" + id;
    EXPECT_NE(upload->body.find("<file-size>6</file-size>"), std::string::npos) << upload->body;
    EXPECT_NE(upload->body.find("<file-name>a&lt;b&gt;.bin</file-name>"), std::string::npos) << upload->body;
    EXPECT_NE(upload->body.find("<content-type>application/octet-stream</content-type>"), std::string::npos);
    // The name is stored raw but escaped in the XML. The search text for the link stops at the
    // opening quote of "until", so the expiry value itself is not compared.
    EXPECT_NE(upload->body.find("<data url=\"" + url + "\" until=\""), std::string::npos) << upload->body;

    const auto download = http.Get(std::string(AttachmentEndpoints::kDownloadPath) + "?id=" + id);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
    EXPECT_EQ(download->body, bytes);
    const auto unknown = http.Get(std::string(AttachmentEndpoints::kDownloadPath) + "?id=0123");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

// Each answer sends the stored bytes whole and leaves them stored for the next, whatever the
// size: none, or more than one write of the connection takes.
TEST_F(AttachmentEndpointsTest, EveryDownloadGivesTheWholeFileWithItsLength) {
    // The extra 5 bytes keep the size, 3145733, from being a multiple of a usual buffer size, so
    // the last write is a short one.
    std::string large(3 * 1024 * 1024 + 5, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        // The product alone repeats every 256 bytes. The shifted index changes the pattern from
        // one 4096-byte block to the next (byte 0 is 0, byte 4096 is 1), so a neighbouring block
        // that is lost, doubled or swapped makes the comparison fail.
        large[i] = static_cast<char>((i * 131) ^ (i >> 12));
    }
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {{"empty", ""}, {"large", large}};
    httplib::Client http(server.url(""));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto upload = http.Post(AttachmentEndpoints::kUploadPath,
                                      form("form-data; name=\"File\"; filename=\"f\"", test.bytes), kFormType);
        ASSERT_TRUE(upload);
        ASSERT_EQ(upload->status, 200);
        const std::size_t idAt = upload->body.find("?id=");
        ASSERT_NE(idAt, std::string::npos) << upload->body;
        // The id runs from behind "?id=" to the quote that closes the url attribute. With idAt at
        // 40 and the quote at 46, it is the 46 - 40 - 4 = 2 characters from 44 on.
        const std::string id = upload->body.substr(idAt + 4, upload->body.find('"', idAt) - idAt - 4);
        for (int round = 0; round < 2; ++round) {
            const auto download = http.Get(std::string(AttachmentEndpoints::kDownloadPath) + "?id=" + id);
            ASSERT_TRUE(download);
            EXPECT_EQ(download->status, 200);
            EXPECT_EQ(download->get_header_value("Content-Length"), std::to_string(test.bytes.size()));
            EXPECT_EQ(download->get_header_value("Content-Type"), "application/octet-stream");
            // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of
            // binary data.
            EXPECT_TRUE(download->body == test.bytes) << download->body.size() << " bytes";
        }
        EXPECT_EQ(files->files().at(id).data.size(), test.bytes.size());
    }
}

TEST_F(AttachmentEndpointsTest, UploadWithoutAFilePartOrWhileFailingStoresNothing) {
    httplib::Client http(server.url(""));
    const auto noFile =
        http.Post(AttachmentEndpoints::kUploadPath, form("form-data; name=\"Other\"", "x"), kFormType);
    ASSERT_TRUE(noFile);
    EXPECT_EQ(noFile->status, 400);
    // The form sent next is complete, so its 500 can come from this setting alone.
    files->failUploadsWith(500);
    const auto failing =
        http.Post(AttachmentEndpoints::kUploadPath, form("form-data; name=\"File\"", "x"), kFormType);
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->status, 500);
    EXPECT_TRUE(files->files().empty());
}

// A link as the SIP stack puts it after "?target=": percent-encoded, except for "=".
std::string asProxied(const std::string& link) {
    std::string encoded;
    for (const char c : link) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold. Everything else is encoded, "%", "&" and "?" included, so the link stays one
        // value of the outer query.
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '=' || c == '.' || c == '-') {
            encoded += c;
        } else {
            // Room for "%", two hex digits and the final NUL. A colon becomes "%3a", and "?id="
            // becomes "%3fid=".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", static_cast<unsigned char>(c));
            encoded += hex;
        }
    }
    return encoded;
}

// The proxy serves this server's own stored files only and fetches nothing else.
TEST_F(AttachmentEndpointsTest, TheDownloadProxyServesOnlyItsOwnLinks) {
    httplib::Client http(server.url(""));
    const auto upload =
        http.Post(AttachmentEndpoints::kUploadPath, form("form-data; name=\"File\"", "abc"), kFormType);
    ASSERT_TRUE(upload);
    // The form had no file name and was stored all the same. It is the one file on the server, so
    // the first entry is the uploaded one.
    const std::string id = files->files().begin()->first;
    const std::string ownLink = server.url(AttachmentEndpoints::kDownloadPath) + "?id=";
    struct Case {
        const char* what;
        std::string target;
        int status;
    };
    // Where the host, path or port is wrong the id is still a stored one, so the link itself must
    // cause the 403. The longer port appends a digit, as in 8080 to 80800: such a link still
    // begins with this server's address and would pass a bare prefix comparison. An unknown id in
    // a proper link gives 404, an absent one 403.
    const Case cases[] = {
        {"own link", ownLink + id, 200},
        {"own link, unknown id", ownLink + "0123", 404},
        {"own link, no id", ownLink, 403},
        {"no target", "", 403},
        {"another host", "http://127.0.0.2:1/vrmq/attachment/download?id=" + id, 403},
        {"another path of this server", server.url(AttachmentEndpoints::kUploadPath) + "?id=" + id, 403},
        {"a longer port", server.url("") + "0/vrmq/attachment/download?id=" + id, 403},
        {"a file path", "file:///etc/passwd", 403},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto answer =
            http.Get(std::string(AttachmentEndpoints::kProxyPath) + "?target=" + asProxied(test.target));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, test.status);
        // Ties the two together: the stored bytes come back exactly when the status is 200.
        EXPECT_EQ(answer->body == "abc", test.status == 200);
    }
}

} // namespace
} // namespace orgserver
