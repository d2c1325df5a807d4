#pragma once

#include "communication-sdk/SecureString.h"

#include <string>

namespace vantorel {

// One value of a multipart form: nothing, bytes given in memory (kept wiped), or the
// content of a file read when the form is sent.
class PostFormValue {
public:
    enum Kind : int { Empty = 0, Data = 1, File = 2 };

    // Empty keeps both fields empty, Data takes the text's bytes, File takes the text as
    // the file's path; any other kind is stored with both fields empty.
    PostFormValue(int kind, const std::string& text);
    // Data values holding exactly these bytes.
    explicit PostFormValue(const SecureBytes& bytes);
    explicit PostFormValue(const SecureString& text);
    explicit PostFormValue(const std::string& text);
    explicit PostFormValue(const char* text);

    int getKind() const { return kind_; }
    const SecureString& getData() const { return data_; }
    const std::string& getFilePath() const { return filePath_; }

    bool isEmpty() const { return kind_ == Empty; }
    bool isData() const { return kind_ == Data; }
    bool isFile() const { return kind_ == File; }

    // The data's bytes, the file's path, or "" for every other kind.
    std::string toString() const;

private:
    int kind_ = Empty;
    SecureString data_;
    std::string filePath_;
};

} // namespace vantorel
