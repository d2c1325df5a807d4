#pragma once

#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/SecureString.h"
#include "objects/AttachmentStorage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

class DatabaseResultRow;
struct _AttachmentCryptoParams;
class MessageNormal;
class MessengerImpl;

// One file attached to a message: its identity and metadata, its transfer state and where
// its bytes are at the moment. Always lives in a shared pointer. Shared between the engine's
// threads and the desktop program; callers run one operation on its bytes at a time.
class Attachment : public std::enable_shared_from_this<Attachment> {
public:
    // Parts of getMimeType.
    static constexpr int kMimeTypeFull = 0;
    static constexpr int kMimeTypeType = 1;
    static constexpr int kMimeTypeSubtype = 2;

    // A fresh id, status New, stored form of nothing yet; for filling from a row.
    explicit Attachment(std::weak_ptr<MessengerImpl> engine);
    // Held in memory until stored.
    Attachment(std::vector<unsigned char> bytes, int contentType, std::weak_ptr<MessengerImpl> engine);
    Attachment(const unsigned char* data, std::size_t size, int contentType,
               std::weak_ptr<MessengerImpl> engine);
    // A file that the user picked; it stays where it is. Throws std::runtime_error "File does
    // not exist for attachment" when the path names no readable file.
    Attachment(const std::string& filePath, int contentType, std::weak_ptr<MessengerImpl> engine);
    Attachment(const std::string& filePath, const std::string& mimeType, const std::string& mimeSubtype,
               std::weak_ptr<MessengerImpl> engine);
    // An incoming attachment still to be downloaded: content type 0, status Waiting, no bytes.
    Attachment(const std::string& transportMessageId, const std::string& transportAttachmentId,
               std::weak_ptr<MessengerImpl> engine);
    // Empty, in memory.
    Attachment(int contentType, std::weak_ptr<MessengerImpl> engine);
    virtual ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // From a row of the attachment queries.
    static std::shared_ptr<Attachment> createFromDatabase(const DatabaseResultRow& row,
                                                          std::weak_ptr<MessengerImpl> engine);
    void fillFromDatabase(const DatabaseResultRow& row);

    std::string getAttachmentId() const { return id_; }
    int getStatus() const { return status_; }
    void setStatus(int status) { status_ = status; }
    int getContentType() const { return contentType_; }
    std::string getFileName() const { return fileName_; }
    void setFileName(const std::string& fileName) { fileName_ = fileName; }
    std::string getTransportMsgId() const { return transportMsgId_; }
    std::string getTransportAttachmentId() const { return transportAttachmentId_; }
    std::string getMessageId() const { return messageId_; }
    AttachmentStorage getStorage() const { return storage_; }
    int getAlgorithmId() const { return algorithmId_; }
    // The cipher parameters of the stored bytes; empty until drawn or read from a row.
    std::shared_ptr<_AttachmentCryptoParams> getCryptoParams() const { return cryptoParams_; }
    // The path as stored in the database: below the storage folder it starts with
    // "${StorageDir}/", so that a database moved to another folder still finds its files.
    std::string getStoredFilePath() const { return filePath_; }
    std::string getFilePath() const;
    // The plain length of the bytes; 0 when there are none or the file cannot be opened.
    std::uint64_t getSize() const;
    // Also true when the engine has gone; the engine's error passes while its database is closed.
    bool exceedsSizeLimit() const;

    // The message, looked up through the engine by the message id when not known yet;
    // empty without one. The engine's error passes while its database is closed.
    std::shared_ptr<MessageNormal> getMessage();
    void setMessage(const std::shared_ptr<MessageNormal>& message);
    void clearMessage();

    // kMimeTypeFull gives "type/subtype"; empty for a code without a MIME type or another part.
    std::string getMimeType(int part) const;
    std::string getFileExtension() const;

    static std::string getExtensionFromContentType(int contentType);
    // Any case; 0 for an unknown extension.
    static int getContentTypeFromExtension(const std::string& extension);
    // Case-sensitive; 0 when nothing matches.
    static int getContentTypeFromMimeType(const std::string& type, const std::string& subtype);
    // "type/subtype"; 0 unless the text has exactly two parts.
    static int getContentTypeFromMimeType(const std::string& mimeType);

    bool operator==(const Attachment& other) const { return id_ == other.id_; }
    // The position of the first attachment with the same id; -1 when there is none.
    int indexIn(const std::vector<std::shared_ptr<Attachment>>& attachments) const;

protected:
    // Hook for kinds whose content carries fields of their own; run after filling from a row.
    virtual void parseContent() {}

    void setFilePath(const std::string& path);
    std::shared_ptr<MessengerImpl> getEngine() const { return engine_.lock(); }

private:
    void setStorageDir();
    // The storage folder with a closing '/'.
    std::string storageDirWithSlash() const;

    std::string id_;
    AttachmentStorage storage_ = AttachmentStorage::ExternalFile;
    std::string storageDir_;
    std::string filePath_;
    int contentType_ = 0;
    SecureBytes dataBuffer_;
    int status_ = AttachmentTransferNew;
    std::string fileName_;
    std::string transportMsgId_;
    std::string transportAttachmentId_;
    std::string messageId_;
    std::weak_ptr<MessageNormal> message_;
    int algorithmId_ = 2;
    std::shared_ptr<_AttachmentCryptoParams> cryptoParams_;
    std::string thumbnailPath_;
    std::weak_ptr<MessengerImpl> engine_;
};

} // namespace vantorel
