#pragma once

// The block cipher under GCM for the secure storage and the attachments.
//
// Both are keyed with 80-byte (640-bit) keys. This build runs them as AES-256-GCM under a
// 32-byte key derived from the 80-byte key with HKDF-SHA-512: no salt, the info text
// kGcmCipherKeyInfo, 32 bytes of output. Data encrypted so can be read by this build only.

#include "communication-sdk/SecureString.h"

#include <cstddef>

namespace vantorel {

inline constexpr std::size_t kGcmCipherKeySize = 80;
inline constexpr char kGcmCipherKeyInfo[] = "Tavimo GCM block cipher: AES-256 key of a 640-bit key";

// The AES-256 key that stands for an 80-byte key; empty for a key of any other size, which
// the cipher does not take.
SecureBytes deriveGcmCipherKey(const SecureBytes& key);

} // namespace vantorel
