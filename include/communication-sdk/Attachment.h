#pragma once

#include "communication-sdk/AttachmentStorage.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/SecureString.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantorel {

struct _AttachmentCryptoParams;
class AttachmentCrypto;
class Database;
class DatabaseResultRow;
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
    Attachment(const std::vector<unsigned char>& bytes, int contentType, std::weak_ptr<MessengerImpl> engine);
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

    // The stored files: the content under the id and the extension of the content type at the
    // time of the call, the preview under the id. The preview path is empty without a preview.
    std::string getEncryptedFilePath() const;
    std::string getThumbnailPath() const;

    // The plain content, whole; empty when the file cannot be read or its tag does not
    // verify (logged).
    SecureBytes getContent();
    // Writes the plain content to the target. False when another copy of this object runs
    // (at once) or when the target does not exist afterwards; a target whose stored content
    // fails its tag check is removed again.
    bool copyUnencryptedDataTo(const std::string& targetPath);
    // Moves a picked file or the bytes in memory into the encrypted storage, with new cipher
    // parameters; the picked file stays where it is.
    void storeEncrypted();
    // The next plain piece of the stored file for an upload: ranges follow each other from 0
    // and the last asks for exactly what remains. Before the last, the piece is cut to a
    // multiple of 16 bytes, so it may be shorter than asked; empty for a range past the end.
    // Offset 0 starts the sequence again; any other offset than the next one is refused
    // (empty). The last piece is empty when the file's tag does not verify: the caller then
    // drops the pieces it had.
    std::vector<unsigned char> readChunk(std::uint64_t offset, std::uint64_t length);

    // An incoming file: an empty storage file to fill, bytes encrypted as they arrive, then the
    // rest with the tag, the stored path and the cipher parameters written to the row.
    void prepareForDownload();
    bool isDownloadPrepared() const { return downloadPrepared_; }
    void storeData(const std::vector<unsigned char>& bytes);
    void downloadEnded(const std::shared_ptr<Database>& database);
    // Writes the cipher parameters to the row, drawing them first when there are none.
    void storeCryptoParams(const std::shared_ptr<Database>& database);

    // The preview is stored encrypted under the content's key, with an IV drawn for each
    // preview and a tag of its own, both kept in the preview's file: IV (12 bytes), the
    // ciphertext, the tag (16 bytes). A preview whose tag does not verify reads as empty.
    bool hasThumbnail() const;
    SecureBytes getThumbnailData();
    void setThumbnailData(const std::shared_ptr<Database>& database, const std::vector<unsigned char>& bytes);
    void saveThumbnailPath(const std::shared_ptr<Database>& database);

    void deleteFiles();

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
    enum class CipherMode { Decrypt, Encrypt, Plain };
    struct FileCloser {
        void operator()(std::FILE* file) const;
    };

    void setStorageDir();
    // The storage folder with a closing '/'.
    std::string storageDirWithSlash() const;

    // The cipher of the running pass over the content; made on first use, null for an
    // unsupported algorithm.
    AttachmentCrypto* getCrypto();
    // Whether a pass may take the tag it computes as the content's missing tag (see the
    // definition).
    bool mayAdoptMissingTag() const;
    // Ends a pass: the next one starts afresh over the same key and IV.
    void releaseCrypto();
    // Ends a decrypting pass: true when the tag verifies (one that was missing is kept and
    // written to the row).
    bool checkDecryption();
    // A copy of the parameters for a preview pass; null (logged) without a usable key.
    std::shared_ptr<_AttachmentCryptoParams> previewParams() const;

    // Appends the output for the bytes to the target; returns the bytes consumed. Before the
    // finish, pieces are whole multiples of 16 bytes, so up to 15 bytes stay unconsumed. With
    // the finish, verified tells whether the pass ended well (a decrypting one: its tag). The
    // cipher runs in place: the consumed bytes then hold its output; plain bytes stay as they
    // are.
    std::size_t writeChunks(CipherMode mode, unsigned char* bytes, std::size_t size,
                            const std::string& targetPath, bool finish, bool* verified = nullptr);
    // Through the data buffer, for bytes that arrive piece by piece.
    void appendData(const unsigned char* data, std::size_t size, const std::string& targetPath,
                    CipherMode mode);
    // False when a decrypting pass ends with a tag that does not verify.
    bool finishData(const std::string& targetPath, CipherMode mode);
    bool copyFile(const std::string& sourcePath, const std::string& targetPath, CipherMode mode);
    void storeMemoryTo(const std::string& targetPath, CipherMode mode);
    SecureBytes getData(const std::string& path, bool decrypt);
    // Closes the chunk-read file and drops a pass that did not end.
    void restartChunkRead();
    bool reserveDataBuffer();
    void releaseDataBuffer();

    std::string id_;
    AttachmentStorage storage_ = AttachmentStorage::ExternalFile;
    std::string storageDir_;
    std::string filePath_;
    int contentType_ = 0;
    std::mutex bufferMutex_;
    bool bufferReserved_ = false;
    SecureBytes dataBuffer_;
    int status_ = AttachmentTransferNew;
    std::string fileName_;
    std::string transportMsgId_;
    std::string transportAttachmentId_;
    std::string messageId_;
    std::weak_ptr<MessageNormal> message_;
    std::shared_ptr<AttachmentCrypto> crypto_;
    int algorithmId_ = 2;
    std::shared_ptr<_AttachmentCryptoParams> cryptoParams_;
    std::string thumbnailPath_;
    std::uint64_t chunkReadSize_ = 0;
    std::uint64_t chunkReadNext_ = 0;
    std::unique_ptr<std::FILE, FileCloser> chunkReadFile_;
    bool downloadPrepared_ = false;
    std::weak_ptr<MessengerImpl> engine_;
};

} // namespace vantorel
