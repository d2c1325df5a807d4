// The facade's attachment and database export methods.

#include "communication-sdk/Messenger.h"
#include "messenger/MessengerImpl.h"

namespace vantorel {

std::string Messenger::getAttachments(std::shared_ptr<Room> room, bool includeLocations,
                                      ResultCallback callback) {
    return engine().getAttachments(std::move(room), includeLocations, std::move(callback));
}

std::int32_t Messenger::getAttachmentSizeLimitMB() {
    return engine().getAttachmentSizeLimitMB();
}

bool Messenger::verifyDatabaseExportCode(const std::string& code) {
    return engine().verifyDatabaseExportCode(code);
}

} // namespace vantorel
