// An attachment's bytes at rest: the encrypted content and preview files, and the passes that
// write, read, copy and stream them. Each file holds only the cipher output, as long as the
// plain content; key, IV and tag live in the attachment's row.

#include "communication-sdk/Attachment.h"
#include "crypto/AttachmentCryptoQX640.h"
#include "crypto/Base64.h"
#include "crypto/CryptKey.h"
#include "db/Database.h"
#include "messenger/MessengerImpl.h"
#include "misc/FileUtils.h"
#include "misc/log.h"
#include "misc/util.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/mman.h>

namespace vantorel {

namespace {

constexpr const char* kContentFolder = "attachments/encrypted/fullsize/";
constexpr const char* kPreviewFolder = "attachments/encrypted/previews/";
constexpr std::uint64_t kPieceSize = AttachmentCryptoQX640::kChunkSize;
constexpr std::uint64_t kBlock = AttachmentCryptoQX640::kTagSize;
constexpr std::size_t kPreviewIvSize = AttachmentCryptoQX640::kIvSize;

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

// Without a buffer of its own, a stream reads into and writes from the caller's memory in
// one call each: no copy on the way, and no plain byte left behind in a stream buffer that
// nobody wipes.
std::FILE* openUnbuffered(const std::string& path, const char* mode) {
    std::FILE* file = FileUtils::openFile(path, mode);
    if (file != nullptr) {
        std::setvbuf(file, nullptr, _IONBF, 0);
    }
    return file;
}

void appendToFile(const std::string& path, const unsigned char* data, std::size_t size) {
    std::FILE* file = openUnbuffered(path, "ab");
    // An empty piece has no buffer to hand to fwrite: nothing is written.
    const bool written = file != nullptr && (size == 0 || std::fwrite(data, 1, size, file) == size);
    if ((file != nullptr && std::fclose(file) != 0) || !written) {
        VLOG_ERROR("Could not write %zu bytes to %s", size, path.c_str());
    }
}

// Asks for the buffer's memory in huge pages. Each first touch of a 4 KiB page costs a fault:
// a 50 MB content took some 12,000 of them, which on a loaded machine took several times as
// long as reading and decrypting it; in 2 MiB pages it takes a few dozen. The buffer's edges
// that do not fill a whole huge page keep small pages.
void adviseHugePages(unsigned char* memory, std::size_t size) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t(1) << 21;
    const std::uintptr_t start =
        (reinterpret_cast<std::uintptr_t>(memory) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(memory) + size) & ~(kHugePage - 1);
    if (end > start && madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) != 0) {
        VLOG(1, "No huge pages for a buffer of %zu bytes: %s", size, std::strerror(errno));
    }
}

// The open file's length bytes, each piece read into its place in the result and, with a
// cipher, decrypted there: no second buffer, no copy. A piece's bytes are zeroed (by the
// vector's growth) just before the read overwrites them, so that the zeroing stays in the
// cache instead of being a pass of its own over the whole buffer. A file that ends early gives
// the bytes it had; a piece the cipher fails on gives nothing. The caller still checks the tag.
std::optional<SecureBytes> readWhole(std::FILE* file, std::uint64_t length, AttachmentCrypto* crypto) {
    SecureBytes result;
    result.reserve(length);
    adviseHugePages(result.data(), length);
    while (result.size() < length) {
        const std::size_t filled = result.size();
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, length - filled));
        result.resize(filled + size);
        unsigned char* piece = result.data() + filled;
        const std::size_t n = std::fread(piece, 1, size, file);
        result.resize(filled + n);
        if (crypto != nullptr && !crypto->decryptInPlace(piece, n)) {
            return std::nullopt;
        }
        if (n < size) {
            VLOG_WARNING("An attachment's file ended at %zu of %zu bytes", filled + n,
                         static_cast<std::size_t>(length));
            break;
        }
    }
    return result;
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

AttachmentCrypto* Attachment::getCrypto() {
    if (crypto_) {
        return crypto_.get();
    }
    if (algorithmId_ != AttachmentCryptoQX640::kAlgorithm) {
        VLOG_ERROR("Unsupported crypto algorithm: %d", algorithmId_);
        return nullptr;
    }
    if (!cryptoParams_) {
        cryptoParams_ = AttachmentCryptoQX640().getParams();
    }
    auto crypto = std::make_shared<AttachmentCryptoQX640>(cryptoParams_);
    if (cryptoParams_->auth.empty() && mayAdoptMissingTag()) {
        crypto->adoptMissingTag();
    }
    crypto_ = std::move(crypto);
    return crypto_.get();
}

// A content file stored before tags were kept gets its tag at its first whole read, which
// writes it to the row at once through the engine; later reads check it. Without the engine
// to write it, or while a download still fills the file, a missing tag is not taken on trust:
// the read fails its check.
bool Attachment::mayAdoptMissingTag() const {
    return getEngine() != nullptr && !downloadPrepared_ && status_ != AttachmentTransferWaiting &&
           status_ != AttachmentTransferDownloading;
}

void Attachment::releaseCrypto() {
    if (crypto_) {
        cryptoParams_ = crypto_->getParams();
        crypto_.reset();
    }
}

bool Attachment::checkDecryption() {
    AttachmentCrypto* crypto = crypto_.get();
    if (crypto == nullptr) {
        return false;
    }
    const bool hadTag = !cryptoParams_->auth.empty();
    if (!crypto->finishDecryption()) {
        VLOG_WARNING("Decode of attachment %p / %s failed", static_cast<const void*>(this), id_.c_str());
        return false;
    }
    if (!hadTag) {
        if (const auto engine = getEngine()) {
            engine->storeAttachmentCryptoParams(shared_from_this());
        }
    }
    return true;
}

std::shared_ptr<_AttachmentCryptoParams> Attachment::previewParams() const {
    if (algorithmId_ != AttachmentCryptoQX640::kAlgorithm) {
        VLOG_ERROR("Unsupported crypto algorithm: %d", algorithmId_);
        return nullptr;
    }
    if (!cryptoParams_ || cryptoParams_->thekey.size() != AttachmentCryptoQX640::kKeySize) {
        VLOG_ERROR("Attachment %s has no key for its preview", id_.c_str());
        return nullptr;
    }
    return std::make_shared<_AttachmentCryptoParams>(*cryptoParams_);
}

std::size_t Attachment::writeChunks(CipherMode mode, unsigned char* bytes, std::size_t size,
                                    const std::string& targetPath, bool finish, bool* verified) {
    if (verified != nullptr) {
        *verified = true;
    }
    if (mode == CipherMode::Plain) {
        appendToFile(targetPath, bytes, size);
        return size;
    }
    AttachmentCrypto* crypto = getCrypto();
    if (crypto == nullptr) {
        if (verified != nullptr) {
            *verified = false;
        }
        // Nothing can ever be written without a cipher; the bytes are given up, not kept.
        return size;
    }
    std::size_t rest = size;
    std::size_t position = 0;
    for (;;) {
        std::size_t n = std::min<std::size_t>(kPieceSize, rest);
        if (!(finish && n == rest)) {
            n = wholeBlocks(n);
        }
        if (n == 0) {
            break;
        }
        unsigned char* chunk = bytes + position;
        const bool passed =
            mode == CipherMode::Encrypt ? crypto->encryptInPlace(chunk, n) : crypto->decryptInPlace(chunk, n);
        // A piece the cipher failed on has no output.
        if (passed) {
            appendToFile(targetPath, chunk, n);
        }
        rest -= n;
        position += n;
    }
    if (finish) {
        const bool ended = mode == CipherMode::Encrypt ? crypto->finishEncryption() : checkDecryption();
        if (verified != nullptr) {
            *verified = ended;
        }
        releaseCrypto();
    }
    return size - rest;
}

void Attachment::appendData(const unsigned char* data, std::size_t size, const std::string& targetPath,
                            CipherMode mode) {
    // The data buffer's memory serves every piece of the pass: the cipher runs there in
    // place, and only the part short of a whole block stays for the next piece.
    dataBuffer_.insert(dataBuffer_.end(), data, data + size);
    const std::size_t consumed = writeChunks(mode, dataBuffer_.data(), dataBuffer_.size(), targetPath, false);
    dataBuffer_.erase(dataBuffer_.begin(), dataBuffer_.begin() + static_cast<std::ptrdiff_t>(consumed));
}

bool Attachment::finishData(const std::string& targetPath, CipherMode mode) {
    bool verified = false;
    writeChunks(mode, dataBuffer_.data(), dataBuffer_.size(), targetPath, true, &verified);
    dataBuffer_.clear();
    return mode != CipherMode::Decrypt || verified;
}

bool Attachment::copyFile(const std::string& sourcePath, const std::string& targetPath, CipherMode mode) {
    const std::unique_ptr<std::FILE, FileCloser> source(openUnbuffered(sourcePath, "rb"));
    if (!source) {
        VLOG_WARNING("Source file of attachment %s did not exist anymore. Attachment will be empty.", id_.c_str());
        return false;
    }
    if (mode != CipherMode::Plain && getCrypto() == nullptr) {
        return false;
    }
    FileUtils::createEmptyFile(targetPath);
    // One buffer carries every piece: read into, passed through the cipher where it lies and
    // written from; it is wiped once, when the copy ends. A read short of a whole block (the
    // last one) leaves its rest at the buffer's start, ahead of the next read.
    SecureBytes buffer(kPieceSize);
    std::size_t held = 0;
    for (;;) {
        const std::size_t n = std::fread(buffer.data() + held, 1, buffer.size() - held, source.get());
        if (n == 0) {
            break;
        }
        const std::size_t size = held + n;
        const std::size_t consumed = writeChunks(mode, buffer.data(), size, targetPath, false);
        held = size - consumed;
        std::memmove(buffer.data(), buffer.data() + consumed, held);
    }
    bool verified = false;
    writeChunks(mode, buffer.data(), held, targetPath, true, &verified);
    return mode != CipherMode::Decrypt || verified;
}

void Attachment::storeMemoryTo(const std::string& targetPath, CipherMode mode) {
    VLOG(1, "Store attachment %s from memory, size is %lu", id_.c_str(), static_cast<unsigned long>(dataBuffer_.size()));
    FileUtils::createEmptyFile(targetPath);
    // Encrypting overwrites the buffer, which is emptied afterwards; a plain copy leaves it.
    writeChunks(mode, dataBuffer_.data(), dataBuffer_.size(), targetPath, true);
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
        // The source path holds the file's name, which stays out of the log.
        VLOG(1, "Copy original file of attachment %s to %s", id_.c_str(), target.c_str());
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

SecureBytes Attachment::getData(const std::string& path, bool decrypt) {
    VLOG(1, "Attachment::getData for %s", id_.c_str());
    const std::unique_ptr<std::FILE, FileCloser> file(openUnbuffered(path, "rb"));
    if (!file) {
        return {};
    }
    const std::uint64_t length = measure(file.get());
    if (!decrypt) {
        return *readWhole(file.get(), length, nullptr);
    }
    AttachmentCrypto* crypto = getCrypto();
    if (crypto == nullptr) {
        return {};
    }
    std::optional<SecureBytes> result = readWhole(file.get(), length, crypto);
    // Nothing that failed its check is handed on: the content is one stream under one tag, so
    // no byte of it counts before the last one has been read and the tag has verified.
    if (!checkDecryption() || !result || result->size() != length) {
        result.reset();
    }
    releaseCrypto();
    return std::move(result).value_or(SecureBytes());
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
    // The target is named after the file, whose name stays out of the log.
    VLOG(1, "Copy unencrypted data of attachment %s. Storage: %d", id_.c_str(), static_cast<int>(storage_));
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
        if (!copyFile(getFilePath(), targetPath, CipherMode::Decrypt)) {
            FileUtils::deleteFile(targetPath); // nothing that failed its check is handed on
        }
        break;
    case AttachmentStorage::None:
        break;
    }
    releaseDataBuffer();
    VLOG(1, "Copy of attachment %s done", id_.c_str());
    return FileUtils::fileExists(targetPath);
}

std::vector<unsigned char> Attachment::readChunk(std::uint64_t offset, std::uint64_t length) {
    // The stream runs from piece to piece: only the next piece, or a new start, can be read.
    if (offset == 0) {
        restartChunkRead();
    } else if (offset != chunkReadNext_) {
        VLOG_ERROR("Chunk read of attachment %s at %llu refused: the next piece starts at %llu", id_.c_str(),
                   static_cast<unsigned long long>(offset), static_cast<unsigned long long>(chunkReadNext_));
        return {};
    }
    if (!chunkReadFile_) {
        chunkReadFile_.reset(openUnbuffered(getFilePath(), "rb"));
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
    // The piece is read into the result and decrypted there.
    std::vector<unsigned char> result;
    if (fseeko(chunkReadFile_.get(), static_cast<off_t>(offset), SEEK_SET) == 0) {
        result.resize(n);
        AttachmentCrypto* crypto = getCrypto();
        if (std::fread(result.data(), 1, n, chunkReadFile_.get()) == n && crypto != nullptr) {
            if (!crypto->decryptInPlace(result.data(), n)) {
                result.clear(); // a piece the cipher failed on has no output
            }
            chunkReadNext_ = offset + n;
        } else {
            result.clear();
        }
    }
    if (offset + n == chunkReadSize_) {
        chunkReadFile_.reset();
        chunkReadSize_ = 0;
        chunkReadNext_ = 0;
        if (!checkDecryption()) {
            result.clear();
        }
        releaseCrypto();
    }
    return result;
}

void Attachment::restartChunkRead() {
    chunkReadFile_.reset();
    chunkReadSize_ = 0;
    chunkReadNext_ = 0;
    // The cipher of a pass that stopped half-way would go on where it stopped.
    crypto_.reset();
}

void Attachment::prepareForDownload() {
    storage_ = AttachmentStorage::EncryptedFile;
    FileUtils::createEmptyFile(getEncryptedFilePath());
    downloadPrepared_ = true;
}

void Attachment::storeData(const std::vector<unsigned char>& bytes) {
    appendData(bytes.data(), bytes.size(), getEncryptedFilePath(), CipherMode::Encrypt);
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
    AttachmentCrypto* crypto = getCrypto();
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
    const auto params = previewParams();
    if (!params) {
        return {};
    }
    SecureBytes file = getData(getThumbnailPath(), false);
    if (file.size() >= kPreviewIvSize + kBlock) {
        params->previewIv = piece(file, 0, kPreviewIvSize);
        params->previewAuth = piece(file, file.size() - kBlock, kBlock);
        // The file's own buffer becomes the plaintext: no second buffer to fill and wipe.
        file.resize(file.size() - kBlock);
        file.erase(file.begin(), file.begin() + kPreviewIvSize);
        AttachmentCryptoQX640 cipher(params, AttachmentStream::Preview);
        if (cipher.decryptInPlace(file.data(), file.size()) && cipher.finishDecryption()) {
            return file;
        }
    }
    VLOG_WARNING("Decode of attachment %p / %s failed", static_cast<const void*>(this), id_.c_str());
    return {};
}

void Attachment::setThumbnailData(const std::shared_ptr<Database>& database,
                                  const std::vector<unsigned char>& bytes) {
    VLOG(1, "Attachment::setThumbnailData for %s", id_.c_str());
    // A new attachment draws its key here, for the content to come as well.
    if (getCrypto() == nullptr) {
        return;
    }
    const auto params = previewParams();
    if (!params) {
        return;
    }
    // Every preview gets an IV of its own: a changed preview never runs under a used one.
    params->previewIv = generateSymmetricKey(kPreviewIvSize);
    params->previewAuth.clear();
    AttachmentCryptoQX640 cipher(params, AttachmentStream::Preview);
    const SecureBytes ciphertext = cipher.encryptChunk(SecureBytes(bytes.begin(), bytes.end()));
    if (params->previewIv.size() != kPreviewIvSize || ciphertext.size() != bytes.size() ||
        !cipher.finishEncryption()) {
        VLOG_ERROR("The preview of attachment %s cannot be encrypted", id_.c_str());
        return;
    }
    std::string file(params->previewIv.begin(), params->previewIv.end());
    file.append(ciphertext.begin(), ciphertext.end());
    file.append(params->previewAuth.begin(), params->previewAuth.end());
    thumbnailPath_ = kPreviewFolder + id_ + ".bin";
    const std::string path = getThumbnailPath();
    FileUtils::createParentDirectories(path);
    if (!FileUtils::writeFileAtomically(path, file)) {
        VLOG_ERROR("The preview of attachment %s cannot be written", id_.c_str());
        return;
    }
    cryptoParams_->previewIv = params->previewIv;
    cryptoParams_->previewAuth = params->previewAuth;
    saveThumbnailPath(database);
}

void Attachment::saveThumbnailPath(const std::shared_ptr<Database>& database) {
    if (hasThumbnail()) {
        database->setAttachmentThumbnailPath(thumbnailPath_, id_);
    }
}

void Attachment::deleteFiles() {
    util::removeFile(getFilePath());
    // A download that has not ended keeps its bytes under the content path, which the row
    // learns only at the end.
    if (status_ == AttachmentTransferWaiting || status_ == AttachmentTransferDownloading) {
        util::removeFile(getEncryptedFilePath());
    }
    if (hasThumbnail()) {
        util::removeFile(getThumbnailPath());
    }
}

} // namespace vantorel
