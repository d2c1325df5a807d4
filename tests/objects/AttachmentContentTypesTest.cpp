// The content-type codes with their MIME types and file extensions: the first matching row
// wins, extensions match in any case, MIME types only exactly.

#include "communication-sdk/Attachment.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {
namespace {

// Codes 0, 100 and 400 have no extension, and neither have 999 and -1, so a caller can't tell an
// unknown code from a family code by this result. Codes 200 and 201 share txt.
TEST(AttachmentContentTypesTest, ExtensionOfACodeIsItsFirstListedOne) {
    const std::vector<std::pair<int, std::string>> cases{
        {0, ""},      {100, ""},    {101, "png"}, {102, "jpg"},  {200, "txt"},   {201, "txt"},
        {300, "snd"}, {301, "mp3"}, {400, ""},    {405, "xlsx"}, {500, "mhtml"}, {600, "mpeg"},
        {602, "mov"}, {700, "gps"}, {999, ""},    {-1, ""},
    };
    for (const auto& [code, extension] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Attachment::getExtensionFromContentType(code), extension);
    }
}

TEST(AttachmentContentTypesTest, ExtensionIsRecognisedInAnyCaseByItsFirstRow) {
    // Two codes give txt as their extension, 200 and 201; the way back yields 201, so a text file
    // of code 200 does not keep its code through its extension. Nothing is trimmed: a leading dot
    // or a trailing space makes the text unknown, which gives 0, as the empty text does.
    const std::vector<std::pair<std::string, int>> cases{
        {"JPG", 102}, {"jpeg", 102}, {"Png", 101}, {"txt", 201}, {"mhtml", 500}, {"numbers", 409},
        {"GPS", 700}, {"", 0},       {"zip", 0},   {".png", 0},  {"png ", 0},
    };
    for (const auto& [extension, code] : cases) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(Attachment::getContentTypeFromExtension(extension), code);
    }
}

TEST(AttachmentContentTypesTest, MimeTypeIsMatchedExactly) {
    struct Case {
        std::string type;
        std::string subtype;
        int code;
    };
    // An empty subtype is a value of its own: image with nothing after it is 100. An empty type
    // matches no row and gives 0.
    const std::vector<Case> cases{
        {"image", "png", 101},
        {"image", "", 100},
        {"IMAGE", "png", 0},
        {"image", "PNG", 0},
        {"audio", "aac", 300},
        {"application", "vnd.openxmlformats-officedocument.presentationml.presentation", 407},
        {"location", "gps", 700},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + "/" + c.subtype);
        EXPECT_EQ(Attachment::getContentTypeFromMimeType(c.type, c.subtype), c.code);
        // The same pair joined by a slash must give the same code; the last case then passes a
        // lone slash.
        EXPECT_EQ(Attachment::getContentTypeFromMimeType(c.type + "/" + c.subtype), c.code);
    }
}

TEST(AttachmentContentTypesTest, OneTextMimeTypeNeedsExactlyTwoParts) {
    // The slash decides: "image/" splits into a type and an empty subtype and gives 100, while
    // "image" has one part and gives 0. A third part is refused rather than ignored.
    const std::vector<std::pair<std::string, int>> cases{
        {"image/", 100}, {"image", 0}, {"image/png/x", 0}, {"/png", 0}, {"", 0}, {"video/mp4", 601},
    };
    for (const auto& [text, code] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Attachment::getContentTypeFromMimeType(text), code);
    }
}

TEST(AttachmentContentTypesTest, AttachmentGivesTheMimePartsAndExtensionOfItsCode) {
    struct Case {
        int code;
        std::string full;
        std::string type;
        std::string subtype;
        std::string extension;
    };
    // Code 100 keeps its slash in the full form, "image/", whereas codes without a MIME type give
    // an empty text and not a lone slash.
    const std::vector<Case> cases{
        {100, "image/", "image", "", ""},
        {0, "", "", "", ""},
        {999, "", "", "", ""},
        {405, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "application",
         "vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
        {102, "image/jpeg", "image", "jpeg", "jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The weak pointer is empty: these getters work from the code alone and need no engine.
        const auto attachment = std::make_shared<Attachment>(c.code, std::weak_ptr<MessengerImpl>());
        EXPECT_EQ(attachment->getMimeType(Attachment::kMimeTypeFull), c.full);
        EXPECT_EQ(attachment->getMimeType(Attachment::kMimeTypeType), c.type);
        EXPECT_EQ(attachment->getMimeType(Attachment::kMimeTypeSubtype), c.subtype);
        // A selector outside the three constants gives an empty text.
        EXPECT_EQ(attachment->getMimeType(3), "");
        EXPECT_EQ(attachment->getMimeType(-1), "");
        EXPECT_EQ(attachment->getFileExtension(), c.extension);
    }
}

// Every code of the MIME table is found again from its type and subtype.
TEST(AttachmentContentTypesTest, EveryMimeCodeRoundTrips) {
    // Tries 100 to 119, 200 to 219 and so on up to 719, so a row added beyond the first twenty
    // codes of a family needs a wider range here. Two codes sharing one type and subtype would
    // fail, because the lookup can give back just one of them.
    for (int family = 1; family <= 7; ++family) {
        for (int code = family * 100; code < family * 100 + 20; ++code) {
            const auto attachment = std::make_shared<Attachment>(code, std::weak_ptr<MessengerImpl>());
            const std::string type = attachment->getMimeType(Attachment::kMimeTypeType);
            // No type means no row in the MIME table, and looking up the empty pair would give 0
            // instead of the code.
            if (type.empty()) {
                continue;
            }
            SCOPED_TRACE(code);
            EXPECT_EQ(Attachment::getContentTypeFromMimeType(
                          type, attachment->getMimeType(Attachment::kMimeTypeSubtype)),
                      code);
        }
    }
}

} // namespace
} // namespace vantorel
