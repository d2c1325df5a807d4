#pragma once

// Attachments stored encrypted through a real engine, as a sent one is, for the attachment URL
// tests.

#include "communication-sdk/Attachment.h"
#include "db/Database.h"
#include "messenger/MessengerImpl.h"
#include "tavimo/bridge/DesktopMessenger.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>

namespace stored {

inline std::shared_ptr<vantorel::Database> database(DesktopMessenger& messenger) {
    return messenger.getMessengerImpl()->getMainDatabase();
}

// The engine finds attachments through the messages that carry them.
inline void attachToMessage(DesktopMessenger& messenger, const QString& id) {
    const std::string messageId = "message-" + id.toStdString();
    database(messenger)->insertOrReplaceMessage(messageId, "room-1", "me@example.org", "text", 0, 0, 1000, 1);
    database(messenger)->linkAttachmentToMessage(messageId, id.toStdString());
}

// The new attachment's id.
inline QString attachment(DesktopMessenger& messenger, const QByteArray& content, int contentType) {
    const auto stored = std::make_shared<vantorel::Attachment>(
        reinterpret_cast<const unsigned char*>(content.constData()), std::size_t(content.size()), contentType,
        messenger.getMessengerImpl());
    stored->storeEncrypted();
    database(messenger)->insertAttachment(stored->getAttachmentId(), vantorel::AttachmentTransferDone, contentType,
                                          stored->getStoredFilePath(), "file", "", stored->getTransportAttachmentId());
    stored->storeCryptoParams(database(messenger));
    const QString id = QString::fromStdString(stored->getAttachmentId());
    attachToMessage(messenger, id);
    return id;
}

} // namespace stored
