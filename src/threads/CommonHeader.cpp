/*
 * Carries a type, a request id and callbacks; building from a type draws a fresh UUID as the id,
 * whereas a copy keeps the id of its source.
 */
#include "communication-sdk/CommonHeader.h"

#include "misc/Uuid.h"

#include <utility>

namespace vantorel {

CommonHeader::CommonHeader() = default;

CommonHeader::CommonHeader(CommonHeaderType type, ResultCallback callback)
    : type_(type), requestId_(Uuid::generate().toString()), callback_(std::move(callback)) {}

// The shared_from_this base starts empty, so the copy needs a shared_ptr of its own.
CommonHeader::CommonHeader(const CommonHeader& other)
    : std::enable_shared_from_this<CommonHeader>(), type_(other.type_), requestId_(other.requestId_),
      callback_(other.callback_), filterCallback_(other.filterCallback_) {}

CommonHeader::~CommonHeader() = default;

const char* CommonHeader::getTypeName() const {
    return commonHeaderTypeToString(type_);
}

void CommonHeader::setCallback(ResultCallback callback) {
    callback_ = std::move(callback);
}

void CommonHeader::setFilterCallback(FilterCallback filterCallback) {
    filterCallback_ = std::move(filterCallback);
}

} // namespace vantorel
