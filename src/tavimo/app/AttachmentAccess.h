#pragma once

#include <memory>

namespace vantorel {
class Messenger;
} // namespace vantorel

// What the pages need to show and play received files, for as long as it exists: every network
// access manager of the process loads "com-sdk-attachment:" URLs (pictures' previews, the
// audio player's content) where the program is built with that service, and Qt Multimedia
// plays from memory through its FFmpeg back end unless the environment names another. Made
// before the main window loads and kept until the event loop has returned.
class AttachmentAccess {
public:
    // The messenger must outlive this object.
    explicit AttachmentAccess(vantorel::Messenger* messenger);
    AttachmentAccess(const AttachmentAccess&) = delete;
    AttachmentAccess& operator=(const AttachmentAccess&) = delete;

private:
    // The URL service where the program is built with it, else empty; its type stays out of
    // this header, which programs built without the service include too.
    std::shared_ptr<const void> urls_;
};
