#include "http/MultipartForm.h"

#include <gtest/gtest.h>
#include <set>
#include <stdexcept>

namespace vantorel {
namespace {

std::string text(const SecureBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(MultipartForm, BoundariesAreTwentyRandomCharactersOfTheAlphabet) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string boundary = MultipartForm::makeBoundary();
        EXPECT_EQ(boundary.size(), 20u);
        EXPECT_EQ(boundary.find_first_not_of(alphabet), std::string::npos) << boundary;
        seen.insert(boundary);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(MultipartForm, LogUploadOfAnUnreadableFileHasAnEmptyContent) {
    HttpRequest::FormValues values;
    values.emplace("File", PostFormValue(PostFormValue::File, "/nonexistent/log.gz"));
    const RequestBody body = MultipartForm::build(values, "B");
    EXPECT_EQ(body.contentType, "multipart/form-data; boundary=B");
    EXPECT_EQ(text(body.bytes),
              "--B\r\nContent-Disposition: form-data; name=\"File\"; filename=\"log.gz\"\r\n"
              "Content-Type: application/gzip\r\n\r\n\r\n--B--\r\n");
}

// Only a form of exactly one value named "File" is the log upload.
TEST(MultipartForm, OtherFormsAreOrdinaryParts) {
    HttpRequest::FormValues values;
    values.emplace("File", PostFormValue("data"));
    values.emplace("name", PostFormValue("n"));
    EXPECT_EQ(text(MultipartForm::build(values, "B").bytes),
              "--B\r\nContent-Disposition: form-data; name=\"File\"\r\n\r\ndata\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nn\r\n--B--\r\n");

    HttpRequest::FormValues lowerCase;
    lowerCase.emplace("file", PostFormValue("x"));
    EXPECT_EQ(text(MultipartForm::build(lowerCase, "B").bytes),
              "--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nx\r\n--B--\r\n");
}

TEST(MultipartForm, AFileValueThatCannotBeReadThrows) {
    for (const std::string path : {"/nonexistent/cert.pem", "", "/tmp"}) {
        SCOPED_TRACE(path);
        HttpRequest::FormValues values;
        values.emplace("cert", PostFormValue(PostFormValue::File, path));
        EXPECT_THROW(MultipartForm::build(values, "B"), std::runtime_error);
    }
}

} // namespace
} // namespace vantorel
