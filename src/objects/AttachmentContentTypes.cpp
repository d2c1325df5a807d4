// The content-type codes of attachments with their MIME types and file extensions. The MIME
// table is what two devices announce to each other for a file; the extension table names the
// stored files and recognises the files that the user attaches. Both are searched from the
// front and the first match wins, so the order of the rows matters.

#include "communication-sdk/Attachment.h"
#include "misc/Helper.h"

#include <array>
#include <string_view>

namespace vantorel {

namespace {

struct MimeRow {
    int code;
    std::string_view type;
    std::string_view subtype;
};

// In ascending code order; code 0 (not recognised) has no row.
constexpr std::array<MimeRow, 29> kMimeTypes{{
    {100, "image", ""},
    {101, "image", "png"},
    {102, "image", "jpeg"},
    {103, "image", "gif"},
    {104, "image", "bmp"},
    {105, "image", "heic"},
    {106, "image", "webp"},
    {200, "text", ""},
    {201, "text", "plain"},
    {300, "audio", "aac"},
    {301, "audio", "mpeg"},
    {302, "audio", "m4a"},
    {400, "application", ""},
    {401, "application", "pdf"},
    {402, "application", "msword"},
    {403, "application", "vnd.ms-powerpoint"},
    {404, "application", "vnd.ms-excel"},
    {405, "application", "vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {406, "application", "vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {407, "application", "vnd.openxmlformats-officedocument.presentationml.presentation"},
    {408, "application", "vnd.apple.keynote"},
    {409, "application", "vnd.apple.numbers"},
    {410, "application", "vnd.apple.pages"},
    {500, "message", ""},
    {501, "message", "http"},
    {600, "video", ""},
    {601, "video", "mp4"},
    {602, "video", "quicktime"},
    {700, "location", "gps"},
}};

struct ExtensionRow {
    int code;
    std::string_view extension;
};

// 102 names its files "jpg" but also takes "jpeg"; "txt" is recognised as 201 and "mhtml" as
// 500, whose rows come first.
constexpr std::array<ExtensionRow, 31> kExtensions{{
    {0, ""},        {100, ""},      {101, "png"},   {102, "jpg"},  {102, "jpeg"}, {103, "gif"},
    {104, "bmp"},   {105, "heic"},  {106, "webp"},  {201, "txt"},  {200, "txt"},  {300, "snd"},
    {301, "mp3"},   {302, "m4a"},   {400, ""},      {401, "pdf"},  {402, "doc"},  {403, "ppt"},
    {404, "xls"},   {405, "xlsx"},  {406, "docx"},  {407, "pptx"}, {408, "key"},  {409, "numbers"},
    {410, "pages"}, {500, "mhtml"}, {501, "mhtml"}, {600, "mpeg"}, {601, "mp4"},  {602, "mov"},
    {700, "gps"},
}};

const MimeRow* findMimeRow(int code) {
    for (const MimeRow& row : kMimeTypes) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

std::string asciiLowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

} // namespace

std::string Attachment::getExtensionFromContentType(int contentType) {
    for (const ExtensionRow& row : kExtensions) {
        if (row.code == contentType) {
            return std::string(row.extension);
        }
    }
    return {};
}

int Attachment::getContentTypeFromExtension(const std::string& extension) {
    const std::string lower = asciiLowerCase(extension);
    for (const ExtensionRow& row : kExtensions) {
        if (row.extension == lower) {
            return row.code;
        }
    }
    return 0;
}

int Attachment::getContentTypeFromMimeType(const std::string& type, const std::string& subtype) {
    for (const MimeRow& row : kMimeTypes) {
        if (row.type == type && row.subtype == subtype) {
            return row.code;
        }
    }
    return 0;
}

int Attachment::getContentTypeFromMimeType(const std::string& mimeType) {
    const std::vector<std::string> parts = Helper::split(mimeType, '/', false);
    return parts.size() == 2 ? getContentTypeFromMimeType(parts[0], parts[1]) : 0;
}

std::string Attachment::getMimeType(int part) const {
    const MimeRow* row = findMimeRow(contentType_);
    if (row == nullptr) {
        return {};
    }
    switch (part) {
    case kMimeTypeFull:
        return std::string(row->type) + "/" + std::string(row->subtype);
    case kMimeTypeType:
        return std::string(row->type);
    case kMimeTypeSubtype:
        return std::string(row->subtype);
    default:
        return {};
    }
}

std::string Attachment::getFileExtension() const {
    return getExtensionFromContentType(contentType_);
}

} // namespace vantorel
