/*
 * Answers a request with a success flag; the base is built from the request, which links the two.
 */
#include "communication-sdk/CreateUnencryptedTempFileResp.h"

namespace vantorel {

CreateUnencryptedTempFileResp::CreateUnencryptedTempFileResp(const RequestPtr& request, bool success)
    : Event(request), success_(success) {}

CreateUnencryptedTempFileResp::~CreateUnencryptedTempFileResp() = default;

std::string CreateUnencryptedTempFileResp::getName() const {
    return "CreateUnencryptedTempFileResp";
}

} // namespace vantorel
