/*
 * Builds the header that goes before a stored thumbnail, and sorts stored records by looking at
 * their length, then version, then status.
 */
#include "ThumbnailRecord.h"

#include <algorithm>

namespace {

enum Status : unsigned char { PngFollows = 0, NoThumbnailPossible = 1 };
constexpr unsigned char kVersion = 2;
constexpr std::size_t kStatusAt = 0;
constexpr std::size_t kHeaderLengthAt = 1;
constexpr std::size_t kVersionAt = 2;

} // namespace

vantorel::SecureBytes MakeThumbnailHeader(bool noThumbnailPossible) {
    vantorel::SecureBytes header(kThumbnailHeaderLength, 0);
    header[kStatusAt] = noThumbnailPossible ? NoThumbnailPossible : PngFollows;
    header[kHeaderLengthAt] = kThumbnailHeaderLength;
    header[kVersionAt] = kVersion;
    return header;
}

ThumbnailRecordClass classifyThumbnailRecord(const vantorel::SecureBytes& record) {
    // The version byte at offset 2 is the last one read below, so a record of 2 bytes is already
    // Invalid.
    if (record.size() <= kVersionAt) {
        return {ThumbnailRecordState::Invalid};
    }
    // Records of an older version are made again; a newer one that keeps the first three
    // fields is read as it stands.
    if (record[kVersionAt] < kVersion) {
        return {ThumbnailRecordState::Outdated};
    }
    switch (record[kStatusAt]) {
    case PngFollows:
        // A record cut short inside its header, say 10 bytes with a header length of 16, gives
        // offset 10: the PNG part is empty rather than out of range.
        return {ThumbnailRecordState::Usable, std::min<std::size_t>(record.size(), record[kHeaderLengthAt])};
    case NoThumbnailPossible:
        return {ThumbnailRecordState::NotPossible};
    default:
        return {ThumbnailRecordState::Invalid};
    }
}
