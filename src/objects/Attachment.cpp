#include "communication-sdk/Attachment.h"

#include "communication-sdk/AttachmentMigrationStatus.h"
#include "communication-sdk/MessageNormal.h"
#include "crypto/AttachmentCrypto.h"
#include "crypto/Base64.h"
#include "db/DatabaseResultRow.h"
#include "messenger/MessengerImpl.h"
#include "misc/FileUtils.h"
#include "misc/Helper.h"
#include "misc/Uuid.h"
#include "misc/log.h"

#include <stdexcept>
#include <utility>

namespace vantorel {

namespace {

// Stands for the storage folder at the start of a stored path.
constexpr const char* kStorageDirPlaceholder = "${StorageDir}/";
constexpr std::uint64_t kBytesPerMegabyte = 1048576;

} // namespace

Attachment::Attachment(std::weak_ptr<MessengerImpl> engine)
    : id_(Uuid::generate().toString()), engine_(std::move(engine)) {
    setStorageDir();
    transportAttachmentId_ = id_;
}

Attachment::Attachment(const std::vector<unsigned char>& bytes, int contentType,
                       std::weak_ptr<MessengerImpl> engine)
    : Attachment(bytes.data(), bytes.size(), contentType, std::move(engine)) {}

Attachment::Attachment(const unsigned char* data, std::size_t size, int contentType,
                       std::weak_ptr<MessengerImpl> engine)
    : Attachment(contentType, std::move(engine)) {
    dataBuffer_.assign(data, data + size);
}

Attachment::Attachment(const std::string& filePath, int contentType, std::weak_ptr<MessengerImpl> engine)
    : Attachment(std::move(engine)) {
    contentType_ = contentType;
    setFilePath(filePath);
    fileName_ = Helper::getLastToken(filePath, '/');
    storage_ = AttachmentStorage::ExternalFile;
    const std::string resolved = getFilePath();
    if (!FileUtils::fileExists(resolved)) {
        VLOG(1, "Trying to create attachment with non-existing file");
        throw std::runtime_error("File does not exist for attachment");
    }
}

Attachment::Attachment(const std::string& filePath, const std::string& mimeType,
                       const std::string& mimeSubtype, std::weak_ptr<MessengerImpl> engine)
    : Attachment(filePath, getContentTypeFromMimeType(mimeType, mimeSubtype), std::move(engine)) {}

Attachment::Attachment(const std::string& transportMessageId, const std::string& transportAttachmentId,
                       std::weak_ptr<MessengerImpl> engine)
    : Attachment(std::move(engine)) {
    transportMsgId_ = transportMessageId;
    transportAttachmentId_ = transportAttachmentId;
    storage_ = AttachmentStorage::None;
    status_ = AttachmentTransferWaiting;
}

Attachment::Attachment(int contentType, std::weak_ptr<MessengerImpl> engine) : Attachment(std::move(engine)) {
    contentType_ = contentType;
    storage_ = AttachmentStorage::Memory;
}

Attachment::~Attachment() = default;

std::shared_ptr<Attachment> Attachment::createFromDatabase(const DatabaseResultRow& row,
                                                           std::weak_ptr<MessengerImpl> engine) {
    auto attachment = std::make_shared<Attachment>(std::move(engine));
    attachment->fillFromDatabase(row);
    return attachment;
}

void Attachment::fillFromDatabase(const DatabaseResultRow& row) {
    id_ = row.getText("attachmentid");
    messageId_ = row.getText("messageid");
    setStorageDir();
    setFilePath(row.getText("filepath"));
    storage_ = AttachmentStorage::EncryptedFile;
    downloadPrepared_ = false;
    fileName_ = row.getText("filename");
    contentType_ = static_cast<int>(row.getInt("contentType"));
    transportMsgId_ = row.getText("transportMsgId");
    transportAttachmentId_ = row.getText("transportAttachmentId");
    thumbnailPath_ = row.getText("thumbnailpath");
    algorithmId_ = static_cast<int>(row.getInt("algo"));
    // A file merged in from another device is not here yet: it waits for its download.
    status_ = row.getInt("migration_status") == AttachmentMigrationToDownload
                  ? AttachmentTransferWaiting
                  : static_cast<int>(row.getInt("status"));
    cryptoParams_ = std::make_shared<_AttachmentCryptoParams>();
    cryptoParams_->algo = algorithmId_;
    cryptoParams_->iv = base64Decode(row.getText("iv"));
    cryptoParams_->auth = base64Decode(row.getText("auth"));
    cryptoParams_->thekey = base64Decode(row.getText("thekey"));
    chunkReadSize_ = 0;
    chunkReadFile_.reset();
    parseContent();
}

void Attachment::setStorageDir() {
    const auto engine = getEngine();
    if (!engine) {
        VLOG_WARNING("setStorageDir used without valid MessengerImplPtr");
        storageDir_.clear();
        return;
    }
    storageDir_ = engine->getStorageDirectory();
}

std::string Attachment::storageDirWithSlash() const {
    if (!storageDir_.empty() && storageDir_.back() == '/') {
        return storageDir_;
    }
    return storageDir_ + "/";
}

void Attachment::setFilePath(const std::string& path) {
    const std::string dir = storageDirWithSlash();
    if (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0) {
        filePath_ = kStorageDirPlaceholder + path.substr(dir.size());
    } else {
        filePath_ = path;
    }
}

std::string Attachment::getFilePath() const {
    const std::string placeholder = kStorageDirPlaceholder;
    if (filePath_.compare(0, placeholder.size(), placeholder) == 0) {
        return storageDirWithSlash() + filePath_.substr(placeholder.size());
    }
    return filePath_;
}

std::uint64_t Attachment::getSize() const {
    switch (storage_) {
    case AttachmentStorage::Memory:
        return dataBuffer_.size();
    case AttachmentStorage::None:
        return 0;
    case AttachmentStorage::ExternalFile:
    case AttachmentStorage::EncryptedFile:
        break;
    }
    const std::int64_t size = FileUtils::getFileSize(getFilePath());
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

bool Attachment::exceedsSizeLimit() const {
    const auto engine = getEngine();
    if (!engine) {
        VLOG_WARNING("Attachment contained invalid MessengerImplPtr");
        return true;
    }
    const std::uint64_t size = getSize();
    const std::uint64_t limit =
        static_cast<std::uint64_t>(engine->getAttachmentSizeLimitMB()) * kBytesPerMegabyte;
    if (size > limit) {
        VLOG_WARNING("Attachment is larger (%zu) than size limit (%zu)", static_cast<std::size_t>(size),
                     static_cast<std::size_t>(limit));
        return true;
    }
    return false;
}

std::shared_ptr<MessageNormal> Attachment::getMessage() {
    std::shared_ptr<MessageNormal> message = message_.lock();
    if (message) {
        return message;
    }
    const auto engine = getEngine();
    if (!engine) {
        VLOG_WARNING("getMessage used without valid MessengerImplPtr");
        return nullptr;
    }
    if (!messageId_.empty()) {
        message = engine->getMessage(messageId_);
        setMessage(message);
    }
    return message;
}

void Attachment::setMessage(const std::shared_ptr<MessageNormal>& message) {
    message_ = message;
}

void Attachment::clearMessage() {
    message_.reset();
    messageId_.clear();
}

int Attachment::indexIn(const std::vector<std::shared_ptr<Attachment>>& attachments) const {
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        if (attachments[i] && *attachments[i] == *this) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace vantorel
