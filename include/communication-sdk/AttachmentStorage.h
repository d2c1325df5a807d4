#pragma once

#include <cstdint>

namespace vantorel {

// Where an attachment's bytes are at the moment.
enum class AttachmentStorage : int32_t {
    ExternalFile = 0,  // a plain file that the user picked, outside the storage folder
    Memory = 1,        // the attachment's data buffer
    EncryptedFile = 2, // an encrypted file in the attachment storage
    None = 3,          // nowhere yet: an incoming attachment not downloaded
};

} // namespace vantorel
