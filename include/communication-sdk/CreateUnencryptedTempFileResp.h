#pragma once

#include "communication-sdk/Event.h"

#include <memory>
#include <string>

namespace vantorel {

// The SDK thread's answer to a request for an unencrypted temporary copy of an
// attachment: whether the copy was written.
class CreateUnencryptedTempFileResp : public Event {
public:
    CreateUnencryptedTempFileResp(const RequestPtr& request, bool success);
    ~CreateUnencryptedTempFileResp() override;

    std::string getName() const override;
    bool getSuccess() const { return success_; }

private:
    bool success_;
};

using CreateUnencryptedTempFileRespPtr = std::shared_ptr<CreateUnencryptedTempFileResp>;

} // namespace vantorel
