#pragma once

#include "communication-sdk/ChatEvents.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

class Attachment;
class DesktopMessenger;

namespace vantorel {
class MessageNormal;
} // namespace vantorel

using RoomAttachmentResults = std::shared_ptr<std::vector<vantorel::RoomGetAttachmentsRespPtr>>;

// The attachment browser's list: every attachment of every room with messages, newest first
// (row 0), with its room, author and date, searchable by one combined text. One full load
// fills it; the SDK's download and upload-progress events then add or refresh single rows.
// What the rows show is read from the SDK when a row is made, never in `data`. GUI thread
// only.
class AttachmentsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum RoleNames {
        DisplayRole = Qt::DisplayRole,
        IdRole = Qt::UserRole,
        RoomNameRole,
        RoomIdRole,
        AuthorName,
        RoomAuthorIdCompositeRole,
        CompositeSearchRole,
        DataRole,
    };
    Q_ENUM(RoleNames)

    explicit AttachmentsModel(DesktopMessenger* messenger);
    ~AttachmentsModel() override;

    // Asks the SDK for the attachments of every room with messages; the answer replaces
    // every row at once.
    void TriggerFullLoad();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // The complete answer of a full load, one response per room (empty where a room's
    // request failed).
    void fetchedAttachments(RoomAttachmentResults results);

private slots:
    void onAttachmentsFetched(const RoomAttachmentResults& results);
    void onAttachmentDownloaded(const vantorel::AttachmentDownloadUpdatePtr& event);
    void onAttachmentProgress(const vantorel::AttachmentProgressUpdatePtr& event);

private:
    // What a row shows, taken from the SDK when the entry is made.
    struct Entry {
        std::shared_ptr<vantorel::MessageNormal> message;
        Attachment* view = nullptr;
        std::int64_t sent = 0;
        std::string attachmentId;
        QString roomName;
        QString roomId;
        QString authorName;
        QString roomUser;
        QString compositeSearch;
    };

    Entry makeEntry(const std::shared_ptr<vantorel::MessageNormal>& message,
                    const std::shared_ptr<vantorel::Attachment>& attachment);
    static bool sortsBefore(const Entry& a, const Entry& b);
    void insertOrUpdate(const std::shared_ptr<vantorel::MessageNormal>& message,
                        const std::shared_ptr<vantorel::Attachment>& attachment);
    void clearEntries();
    const Entry* entryAt(const QModelIndex& index) const;

    DesktopMessenger* const messenger_;
    // Oldest first; row r is entry (count - 1 - r).
    std::vector<Entry> entries_;
};
