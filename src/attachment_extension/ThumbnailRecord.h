#pragma once

// The thumbnail record kept for an attachment in the SDK's attachment storage:
//   offset 0  status        0: a PNG file follows the header; 1: no thumbnail can be made
//   offset 1  headerLength  where the PNG file begins (16)
//   offset 2  version       2
//   offset 3  13 bytes      zero, never examined
//   offset 16 the PNG file  only with status 0

#include "communication-sdk/SecureString.h"

#include <cstddef>

enum class ThumbnailRecordState { Usable, NotPossible, Invalid, Missing, Outdated };

constexpr std::size_t kThumbnailHeaderLength = 16;

// A new 16-byte header of the current version.
vantorel::SecureBytes MakeThumbnailHeader(bool noThumbnailPossible);

struct ThumbnailRecordClass {
    ThumbnailRecordState state;
    // Usable only: where the PNG file begins, at most the record's length.
    std::size_t pngOffset = 0;
};

// The state of a stored record (Missing is decided before, by the attachment).
ThumbnailRecordClass classifyThumbnailRecord(const vantorel::SecureBytes& record);
