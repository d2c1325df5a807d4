// The attachment operations: the factories of attachments and locations, the requests that
// the chat handling answers on the core thread (listings, thumbnails, file deletion), the
// unencrypted copy and the uploads that the SDK thread runs, and the stored look-up.

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/Location.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "handlers/chat/ChatHandler.h"
#include "messenger/MessengerImpl.h"

#include <utility>

namespace vantorel {

// Attachments and locations are made on the caller's thread and given a weak reference to the
// engine, so an object the application keeps does not by that keep the engine alive. The other
// operations pack their arguments into a request, post it together with the callback and return
// the string that posting yields, while the result comes later through the callback. Storing
// crypto parameters and looking up an attachment post nothing: they fetch the chat handler and
// work at once, doing nothing or returning null when it is absent.
std::shared_ptr<Attachment> MessengerImpl::createAttachment(const std::vector<unsigned char>& content,
                                                            std::int32_t contentType) {
    return std::make_shared<Attachment>(content, contentType, weak_from_this());
}

std::shared_ptr<Attachment> MessengerImpl::createAttachment(const unsigned char* data, std::uint64_t length,
                                                            std::int32_t contentType) {
    return std::make_shared<Attachment>(data, static_cast<std::size_t>(length), contentType,
                                        weak_from_this());
}

std::shared_ptr<Attachment> MessengerImpl::createAttachment(const std::string& filePath,
                                                            std::int32_t contentType) {
    // Nothing is opened or tested at this point; the path goes to the attachment as given.
    return std::make_shared<Attachment>(filePath, contentType, weak_from_this());
}

std::shared_ptr<Location> MessengerImpl::createLocation(double latitude, double longitude, double altitude) {
    // The coordinates are not range-checked on the way: a latitude of 91.0 reaches the location
    // unchanged.
    return std::make_shared<Location>(latitude, longitude, altitude, weak_from_this());
}

std::string MessengerImpl::getAttachments(std::shared_ptr<Room> room, bool includeLocations,
                                          ResultCallback callback) {
    // A null room is not turned into the listing of all rooms here: this overload posts its own
    // request type, whatever the room is.
    return postToCore(std::make_shared<RoomGetAttachmentsReq>(std::move(room), includeLocations),
                      std::move(callback));
}

std::string MessengerImpl::getAttachments(bool includeLocations, ResultCallback callback) {
    return postToCore(std::make_shared<GetAttachmentsReq>(includeLocations), std::move(callback));
}

std::string MessengerImpl::setAttachmentThumbnail(std::shared_ptr<Attachment> attachment,
                                                  const SecureBytes& thumbnail, ResultCallback callback) {
    return postToCore(std::make_shared<AttachmentThumbnailSetReq>(std::move(attachment), thumbnail),
                      std::move(callback));
}

std::string MessengerImpl::deleteAttachmentFile(std::shared_ptr<Attachment> attachment,
                                                ResultCallback callback) {
    // The signature is typed out by hand, so the compiler does not notice when it and the
    // declaration drift apart; change both together.
    checkDatabaseOpen(
        "std::string MessengerImpl::deleteAttachmentFile(std::shared_ptr<Attachment>, ResultCallback)",
        __LINE__);
    // The request carries the id and not the object. A null attachment gives an empty id and is
    // still posted, so the caller gets a return value and the handling of an empty id lies with
    // whoever answers.
    return postToCore(
        std::make_shared<DeleteAttachmentFileReq>(attachment ? attachment->getAttachmentId() : ""),
        std::move(callback));
}

void MessengerImpl::storeAttachmentCryptoParams(std::shared_ptr<Attachment> attachment) {
    // The handler is only tested, not called: parameters are stored only while the chat handling
    // exists, even if the database is already there.
    const auto chat = underLock(mChatHandler);
    const auto database = getMainDatabase();
    if (chat && database && attachment) {
        // The call returns nothing, so a caller cannot tell parameters that were stored from a
        // call skipped for a missing handler, database or attachment.
        attachment->storeCryptoParams(database);
    }
}

std::string MessengerImpl::createUnencryptedTempFile(std::shared_ptr<Attachment> attachment,
                                                     const std::string& path, ResultCallback callback) {
    return postToSdk(std::make_shared<CreateUnencryptedTempFileReq>(std::move(attachment), path),
                     std::move(callback));
}

std::string MessengerImpl::uploadItem(const std::string& endpoint, const std::string& path,
                                      const std::map<std::string, PostFormValue>& formValues,
                                      ResultCallback callback) {
    return postToSdk(std::make_shared<UploadItemReq>(endpoint, path, formValues), std::move(callback));
}

std::string MessengerImpl::uploadItem(const std::string& endpoint, const std::string& path,
                                      const std::string& identifier, const SecureString& data,
                                      ResultCallback callback) {
    // Every byte of the body goes, a trailing zero byte included: it is data, not an end mark.
    SecureBytes body(data.begin(), data.end());
    // The body is moved so that its bytes are not copied once more on the way into the request; it
    // must not be read after this line.
    return postToSdk(std::make_shared<UploadItemReq>(endpoint, path, identifier, std::move(body)),
                     std::move(callback));
}

std::shared_ptr<Attachment> MessengerImpl::getAttachment(const std::string& attachmentId) {
    checkDatabaseOpen("std::shared_ptr<Attachment> MessengerImpl::getAttachment(const std::string&)",
                      __LINE__);
    const auto chat = underLock(mChatHandler);
    // Null can mean that the chat handling is absent or that the handler returned null for this
    // id; the caller cannot tell the two apart.
    return chat ? chat->getAttachment(attachmentId) : nullptr;
}

} // namespace vantorel
