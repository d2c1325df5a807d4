// An attachment's bytes at rest: the encrypted content and preview files, and the passes that
// write, read, copy and stream them. Each file holds only the cipher output, as long as the
// plain content; key, IV and tag live in the attachment's row.

#include "crypto/AttachmentCryptoQX640.h"
#include "crypto/Base64.h"
#include "db/Database.h"
#include "messenger/MessengerImpl.h"
#include "misc/FileUtils.h"
#include "misc/log.h"
#include "misc/util.h"
#include "objects/Attachment.h"

#include <algorithm>
#include <cstdio>

namespace vantorel {

namespace {

constexpr const char* kContentFolder = "attachments/encrypted/fullsize/";
constexpr const char* kPreviewFolder = "attachments/encrypted/previews/";
constexpr std::uint64_t kPieceSize = AttachmentCryptoQX640::kChunkSize;
constexpr std::uint64_t kBlock = AttachmentCryptoQX640::kTagSize;

std::uint64_t wholeBlocks(std::uint64_t length) {
    return length - length % kBlock;
}

// The length of an open file, which is left at its start.
std::uint64_t measure(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) {
        return 0;
    }
    const off_t length = ftello(file);
    fseeko(file, 0, SEEK_SET);
    return length < 0 ? 0 : static_cast<std::uint64_t>(length);
}

void appendToFile(const std::string& path, const unsigned char* data, std::size_t size) {
    std::FILE* file = FileUtils::openFile(path, "ab");
    // An empty piece has no buffer to hand to fwrite: nothing is written.
    const bool written = file != nullptr && (size == 0 || std::fwrite(data, 1, size, file) == size);
    if ((file != nullptr && std::fclose(file) != 0) || !written) {
        VLOG_ERROR("Could not write %zu bytes to %s", size, path.c_str());
    }
}

SecureBytes piece(const SecureBytes& bytes, std::size_t position, std::size_t length) {
    return SecureBytes(bytes.begin() + static_cast<std::ptrdiff_t>(position),
                       bytes.begin() + static_cast<std::ptrdiff_t>(position + length));
}

} // namespace

void Attachment::FileCloser::operator()(std::FILE* file) const {
    std::fclose(file);
}

std::string Attachment::getEncryptedFilePath() const {
    const std::string extension = getFileExtension();
    return storageDirWithSlash() + kContentFolder + id_ + (extension.empty() ? "" : "." + extension);
}

std::string Attachment::getThumbnailPath() const {
    return thumbnailPath_.empty() ? std::string() : storageDirWithSlash() + thumbnailPath_;
}

AttachmentCrypto* Attachment::getCrypto(AttachmentStream stream) {
    // A cipher made for the other stream has not started (passes run one at a time).
    if (crypto_ && cryptoStream_ == stream) {
        return crypto_.get();
    }
    crypto_.reset();
    if (algorithmId_ != AttachmentCryptoQX640::kAlgorithm) {
        VLOG_ERROR("Unsupported crypto algorithm: %d", algorithmId_);
        return nullptr;
    }
    if (!cryptoParams_) {
        cryptoParams_ = AttachmentCryptoQX640().getParams();
    }
    auto crypto = std::make_shared<AttachmentCryptoQX640>(cryptoParams_, stream);
    if (stream == AttachmentStream::Content && cryptoParams_->auth.empty()) {
        crypto->adoptMissingTag();
    }
    crypto_ = std::move(crypto);
    cryptoStream_ = stream;
    return crypto_.get();
}

void Attachment::releaseCrypto() {
    if (crypto_) {
        cryptoParams_ = crypto_->getParams();
        crypto_.reset();
    }
}

void Attachment::checkDecryption() {
    AttachmentCrypto* crypto = crypto_.get();
    if (crypto == nullptr) {
        return;
    }
    const bool hadTag = cryptoStream_ == AttachmentStream::Content ? !cryptoParams_->auth.empty()
                                                                   : !cryptoParams_->previewAuth.empty();
    if (!crypto->finishDecryption()) {
        VLOG_WARNING("Decode of attachment %p / %s failed", static_cast<const void*>(this), id_.c_str());
        return;
    }
    if (!hadTag && cryptoStream_ == AttachmentStream::Content) {
        if (const auto engine = getEngine()) {
            engine->storeAttachmentCryptoParams(shared_from_this());
        }
    }
}

std::size_t Attachment::writeChunks(CipherMode mode, const SecureBytes& bytes, const std::string& targetPath,
                                    bool finish, AttachmentStream stream) {
    if (mode == CipherMode::Plain) {
        appendToFile(targetPath, bytes.data(), bytes.size());
        return bytes.size();
    }
    AttachmentCrypto* crypto = getCrypto(stream);
    if (crypto == nullptr) {
        // Nothing can ever be written without a cipher; the bytes are given up, not kept.
        return bytes.size();
    }
    std::size_t rest = bytes.size();
    std::size_t position = 0;
    for (;;) {
        std::size_t n = std::min<std::size_t>(kPieceSize, rest);
        if (!(finish && n == rest)) {
            n = wholeBlocks(n);
        }
        if (n == 0) {
            break;
        }
        const SecureBytes input = piece(bytes, position, n);
        const SecureBytes output =
            mode == CipherMode::Encrypt ? crypto->encryptChunk(input) : crypto->decryptChunk(input);
        appendToFile(targetPath, output.data(), output.size());
        rest -= n;
        position += n;
    }
    if (finish) {
        if (mode == CipherMode::Encrypt) {
            crypto->finishEncryption();
        } else {
            checkDecryption();
        }
        releaseCrypto();
    }
    return bytes.size() - rest;
}

void Attachment::appendData(const SecureBytes& bytes, const std::string& targetPath, CipherMode mode) {
    dataBuffer_.insert(dataBuffer_.end(), bytes.begin(), bytes.end());
    const std::size_t consumed = writeChunks(mode, dataBuffer_, targetPath, false);
    dataBuffer_.erase(dataBuffer_.begin(), dataBuffer_.begin() + static_cast<std::ptrdiff_t>(consumed));
}

void Attachment::finishData(const std::string& targetPath, CipherMode mode) {
    writeChunks(mode, dataBuffer_, targetPath, true);
    dataBuffer_.clear();
}

void Attachment::copyFile(const std::string& sourcePath, const std::string& targetPath, CipherMode mode) {
    const std::unique_ptr<std::FILE, FileCloser> source(FileUtils::openFile(sourcePath, "rb"));
    if (!source) {
        VLOG_WARNING("Source file did not exist anymore. Attachment will be empty. '%s'", sourcePath.c_str());
        return;
    }
    if (mode != CipherMode::Plain && getCrypto(AttachmentStream::Content) == nullptr) {
        return;
    }
    FileUtils::createEmptyFile(targetPath);
    SecureBytes read(kPieceSize);
    for (;;) {
        const std::size_t n = std::fread(read.data(), 1, read.size(), source.get());
        if (n == 0) {
            break;
        }
        appendData(piece(read, 0, n), targetPath, mode);
    }
    finishData(targetPath, mode);
}

void Attachment::storeMemoryTo(const std::string& targetPath, CipherMode mode) {
    VLOG(1, "Store attachment from memory to %s, size is %lu", targetPath.c_str(),
         static_cast<unsigned long>(dataBuffer_.size()));
    FileUtils::createEmptyFile(targetPath);
    writeChunks(mode, dataBuffer_, targetPath, true);
    if (mode == CipherMode::Encrypt) {
        dataBuffer_.clear();
        setFilePath(targetPath);
        storage_ = AttachmentStorage::EncryptedFile;
    }
}

void Attachment::storeEncrypted() {
    switch (storage_) {
    case AttachmentStorage::ExternalFile: {
        const std::string source = getFilePath();
        const std::string target = getEncryptedFilePath();
        VLOG(1, "Copy original file from %s to %s", source.c_str(), target.c_str());
        copyFile(source, target, CipherMode::Encrypt);
        setFilePath(target);
        storage_ = AttachmentStorage::EncryptedFile;
        VLOG(1, "Copy done");
        break;
    }
    case AttachmentStorage::Memory:
        storeMemoryTo(getEncryptedFilePath(), CipherMode::Encrypt);
        break;
    case AttachmentStorage::EncryptedFile:
    case AttachmentStorage::None:
        break;
    }
}

SecureBytes Attachment::getData(const std::string& path, bool decrypt, AttachmentStream stream) {
    VLOG(1, "Attachment::getData - filePath = %s", path.c_str());
    const std::unique_ptr<std::FILE, FileCloser> file(FileUtils::openFile(path, "rb"));
    if (!file) {
        return {};
    }
    const std::uint64_t length = measure(file.get());
    if (!decrypt) {
        SecureBytes result(length);
        result.resize(std::fread(result.data(), 1, result.size(), file.get()));
        return result;
    }
    AttachmentCrypto* crypto = getCrypto(stream);
    if (crypto == nullptr) {
        return {};
    }
    SecureBytes result;
    result.reserve(length);
    std::uint64_t size = std::min(length, kPieceSize);
    if (size > kBlock) {
        size = wholeBlocks(size);
    }
    SecureBytes input;
    for (std::uint64_t position = 0; position < length; position += size) {
        size = std::min(size, length - position);
        input.resize(size);
        input.resize(std::fread(input.data(), 1, input.size(), file.get()));
        const SecureBytes output = crypto->decryptChunk(input);
        result.insert(result.end(), output.begin(), output.end());
    }
    checkDecryption();
    releaseCrypto();
    return result;
}

SecureBytes Attachment::getContent() {
    switch (storage_) {
    case AttachmentStorage::ExternalFile:
        return getData(getFilePath(), false);
    case AttachmentStorage::Memory:
        return dataBuffer_;
    case AttachmentStorage::EncryptedFile:
        return getData(getFilePath(), true);
    case AttachmentStorage::None:
        break;
    }
    return {};
}

bool Attachment::reserveDataBuffer() {
    const std::lock_guard<std::mutex> lock(bufferMutex_);
    const bool wasFree = !bufferReserved_;
    bufferReserved_ = true;
    return wasFree;
}

void Attachment::releaseDataBuffer() {
    const std::lock_guard<std::mutex> lock(bufferMutex_);
    bufferReserved_ = false;
}

bool Attachment::copyUnencryptedDataTo(const std::string& targetPath) {
    VLOG(1, "Copy unencrypted data to %s. Storage: %d", targetPath.c_str(), static_cast<int>(storage_));
    if (!reserveDataBuffer()) {
        VLOG(1, "Databuffer already reserved, no unencrypted temp file created.");
        return false;
    }
    switch (storage_) {
    case AttachmentStorage::ExternalFile:
        copyFile(getFilePath(), targetPath, CipherMode::Plain);
        break;
    case AttachmentStorage::Memory:
        storeMemoryTo(targetPath, CipherMode::Plain);
        break;
    case AttachmentStorage::EncryptedFile:
        copyFile(getFilePath(), targetPath, CipherMode::Decrypt);
        break;
    case AttachmentStorage::None:
        break;
    }
    releaseDataBuffer();
    VLOG(1, "Copy to %s done", targetPath.c_str());
    return FileUtils::fileExists(targetPath);
}

std::vector<unsigned char> Attachment::readChunk(std::uint64_t offset, std::uint64_t length) {
    if (!chunkReadFile_) {
        chunkReadFile_.reset(FileUtils::openFile(getFilePath(), "rb"));
        if (!chunkReadFile_) {
            return {};
        }
    }
    if (chunkReadSize_ == 0) {
        chunkReadSize_ = measure(chunkReadFile_.get());
    }
    std::uint64_t n = std::min(length, kPieceSize);
    if (offset + n < chunkReadSize_) {
        n = wholeBlocks(n);
    }
    std::vector<unsigned char> result;
    if (fseeko(chunkReadFile_.get(), static_cast<off_t>(offset), SEEK_SET) == 0) {
        SecureBytes input(n);
        AttachmentCrypto* crypto = getCrypto(AttachmentStream::Content);
        if (std::fread(input.data(), 1, input.size(), chunkReadFile_.get()) == n && crypto != nullptr) {
            const SecureBytes output = crypto->decryptChunk(input);
            result.assign(output.begin(), output.end());
        }
    }
    if (offset + n == chunkReadSize_) {
        chunkReadFile_.reset();
        chunkReadSize_ = 0;
        checkDecryption();
        releaseCrypto();
    }
    return result;
}

void Attachment::prepareForDownload() {
    storage_ = AttachmentStorage::EncryptedFile;
    FileUtils::createEmptyFile(getEncryptedFilePath());
    downloadPrepared_ = true;
}

void Attachment::storeData(const std::vector<unsigned char>& bytes) {
    appendData(SecureBytes(bytes.begin(), bytes.end()), getEncryptedFilePath(), CipherMode::Encrypt);
}

void Attachment::downloadEnded(const std::shared_ptr<Database>& database) {
    VLOG(1, "%p: Attachment::downloadEnded", static_cast<const void*>(this));
    const std::string path = getEncryptedFilePath();
    finishData(path, CipherMode::Encrypt);
    setFilePath(path);
    database->setAttachmentFilePath(getStoredFilePath(), id_);
    storeCryptoParams(database);
}

void Attachment::storeCryptoParams(const std::shared_ptr<Database>& database) {
    AttachmentCrypto* crypto = getCrypto(AttachmentStream::Content);
    if (crypto == nullptr || !crypto->getParams()) {
        return;
    }
    const auto params = crypto->getParams();
    VLOG(1, "Store crypto params for attachment %s", id_.c_str());
    database->setAttachmentCryptoParams(params->algo, base64Encode(params->iv).c_str(),
                                        base64Encode(params->auth).c_str(),
                                        base64Encode(params->thekey).c_str(), id_);
}

bool Attachment::hasThumbnail() const {
    return !thumbnailPath_.empty() && FileUtils::fileExists(getThumbnailPath());
}

SecureBytes Attachment::getThumbnailData() {
    VLOG(1, "Attachment::getThumbnailData for %s", id_.c_str());
    if (!hasThumbnail()) {
        VLOG(1, "Has no thumbnail");
        return {};
    }
    return getData(getThumbnailPath(), true, AttachmentStream::Preview);
}

void Attachment::setThumbnailData(const std::shared_ptr<Database>& database,
                                  const std::vector<unsigned char>& bytes) {
    VLOG(1, "Attachment::setThumbnailData for %s", id_.c_str());
    thumbnailPath_ = kPreviewFolder + id_ + ".bin";
    const std::string path = getThumbnailPath();
    FileUtils::createEmptyFile(path);
    writeChunks(CipherMode::Encrypt, SecureBytes(bytes.begin(), bytes.end()), path, true,
                AttachmentStream::Preview);
    saveThumbnailPath(database);
}

void Attachment::saveThumbnailPath(const std::shared_ptr<Database>& database) {
    if (hasThumbnail()) {
        database->setAttachmentThumbnailPath(thumbnailPath_, id_);
    }
}

void Attachment::deleteFiles() {
    util::removeFile(getFilePath());
    if (hasThumbnail()) {
        util::removeFile(getThumbnailPath());
    }
}

} // namespace vantorel
