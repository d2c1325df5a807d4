// The facade's attachment, object factory and database export methods.

#include "communication-sdk/Messenger.h"
#include "messenger/MessengerImpl.h"

namespace vantorel {

// The room tells the two overloads apart: a shared_ptr does not turn into a bool by itself, so a
// room cannot end up in the overload without one.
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

std::shared_ptr<MessageNormal> Messenger::createMessage(std::string text) {
    return engine().createMessage(text);
}

std::shared_ptr<Attachment> Messenger::createAttachment(const std::vector<unsigned char>& content,
                                                        std::int32_t contentType) {
    return engine().createAttachment(content, contentType);
}

// The facade checks neither the pointer nor the length, so data must point to at least length
// readable bytes for the duration of the call.
std::shared_ptr<Attachment> Messenger::createAttachment(const unsigned char* data, std::uint64_t length,
                                                        std::int32_t contentType) {
    return engine().createAttachment(data, length, contentType);
}

// A string selects this overload, so text passed here is a file path and not the attachment's
// content.
std::shared_ptr<Attachment> Messenger::createAttachment(std::string filePath, std::int32_t contentType) {
    return engine().createAttachment(filePath, contentType);
}

// All three values are doubles, so the compiler does not notice a swap; the order has to stay
// latitude, longitude, altitude.
std::shared_ptr<Location> Messenger::createLocation(double latitude, double longitude, double altitude) {
    return engine().createLocation(latitude, longitude, altitude);
}

std::shared_ptr<Call> Messenger::createCall(std::shared_ptr<Participant> participant) {
    return engine().createCall(std::move(participant));
}

// The list is the facade's own copy, so the engine cannot change the caller's vector, though both
// hold the same participants.
std::shared_ptr<Call> Messenger::createCall(std::vector<std::shared_ptr<Participant>> participants) {
    return engine().createCall(participants);
}

std::shared_ptr<Participant> Messenger::createParticipant(std::string sipId, std::string name) {
    return engine().createParticipant(sipId, name);
}

// The id and both names share one type, so swapped arguments still compile; the forward has to
// keep this order.
std::shared_ptr<Participant> Messenger::createParticipant(std::string sipId, std::string firstName,
                                                          std::string lastName, ParticipantType type) {
    return engine().createParticipant(sipId, firstName, lastName, type);
}

std::string Messenger::getAttachments(bool includeLocations, ResultCallback callback) {
    return engine().getAttachments(includeLocations, std::move(callback));
}

std::string Messenger::setAttachmentThumbnail(std::shared_ptr<Attachment> attachment,
                                              const SecureBytes& thumbnail, ResultCallback callback) {
    return engine().setAttachmentThumbnail(std::move(attachment), thumbnail, std::move(callback));
}

std::string Messenger::deleteAttachmentFile(std::shared_ptr<Attachment> attachment, ResultCallback callback) {
    return engine().deleteAttachmentFile(std::move(attachment), std::move(callback));
}

// The path belongs to this call and is gone when it returns, while the attachment and the callback
// are moved on to the engine.
std::string Messenger::createUnencryptedTempFile(std::shared_ptr<Attachment> attachment, std::string path,
                                                 ResultCallback callback) {
    return engine().createUnencryptedTempFile(std::move(attachment), path, std::move(callback));
}

// An integer picks this overload and is converted to unsigned: an int of -1 reaches the engine as
// 18446744073709551615.
void Messenger::setValue(std::string domain, std::string key, std::uint64_t value) {
    engine().setValue(domain, key, value);
}

void Messenger::setValue(std::string domain, std::string key, std::string value) {
    engine().setValue(domain, key, value);
}

// The type of the default picks the overload and with it the type of the result: 0 gives the
// integer form, "" the string form.
std::uint64_t Messenger::getValue(std::string domain, std::string key, std::uint64_t defaultValue) {
    return engine().getValue(domain, key, defaultValue);
}

std::string Messenger::getValue(std::string domain, std::string key, std::string defaultValue) {
    return engine().getValue(domain, key, defaultValue);
}

std::string Messenger::exportDatabase(const std::string& destination, ResultCallback callback) {
    return engine().exportDatabase(destination, std::move(callback));
}

} // namespace vantorel
