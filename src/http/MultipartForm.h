#pragma once

#include "http/HttpRequest.h"
#include "http/RequestBody.h"

#include <string>

namespace vantorel {

// The multipart bodies of form requests, built byte for byte:
// - exactly one value, named "File": the gzip log upload, the file named by the value
//   as its one part (an unreadable file gives an empty part);
// - any other form: one part per value in name order, files with their file name.
class MultipartForm {
public:
    // 20 characters made from 15 random bytes.
    static std::string makeBoundary();
    // Throws std::runtime_error when a file value of an ordinary form cannot be read.
    static RequestBody build(const HttpRequest::FormValues& values, const std::string& boundary);

private:
    static RequestBody buildLogUpload(const PostFormValue& file, const std::string& boundary);
    static RequestBody buildParts(const HttpRequest::FormValues& values, const std::string& boundary);
};

} // namespace vantorel
