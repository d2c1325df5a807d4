#include "tavimo/app/AttachmentAccess.h"

#ifdef TAVIMO_ATTACHMENT_URLS
#include "attachment_extension/ComSdkBackendFactory.h"
#endif

#include <QtGlobal>

AttachmentAccess::AttachmentAccess([[maybe_unused]] vantorel::Messenger* messenger) {
    // Audio attachments play from memory: Qt Multimedia's FFmpeg back end reads a device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }
#ifdef TAVIMO_ATTACHMENT_URLS
    urls_ = std::make_shared<const ComSdkBackendFactory>(messenger);
#endif
}
