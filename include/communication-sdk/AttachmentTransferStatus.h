#pragma once

// Where an attachment's transfer stands (column status of attachments). The values below
// AttachmentTransferDone are transfers still to come.

#include <cstdint>

namespace vantorel {

enum AttachmentTransferStatus : int32_t {
    AttachmentTransferOutgoing = 0,
    AttachmentTransferWaiting = 1,
    AttachmentTransferDownloading = 2,
    AttachmentTransferDone = 3,
    AttachmentTransferNew = 4,
    AttachmentTransferFailed = 5,
    AttachmentTransferDeleted = 6,
};

} // namespace vantorel
